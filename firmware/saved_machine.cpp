// The saved machine: the CPU's registers, mode and instruction count, and guest memory as the
// pages in use (a page of zeros is left out). The regions are the phone's own, made at
// construction: a saved phone names them only to be sure it fits this one.
#include "firmware/phone.h"

#include <algorithm>
#include <cstring>

namespace fw {

namespace {

constexpr uint32_t kPage = 4096;

bool zeroPage(const uint8_t* page) {
  static const uint8_t zeros[kPage] = {};
  return std::memcmp(page, zeros, kPage) == 0;
}

void saveMemory(const emu::GuestMemory& memory, StateWriter& out) {
  out.begin("mem");
  out.count(memory.regions().size());
  for (const auto& region : memory.regions()) {
    out.u32(region->base);
    out.u32(region->size);
    out.u32(uint32_t(region->perms));
    std::vector<uint32_t> used;
    for (uint32_t page = 0; page < region->size / kPage; ++page)
      if (!zeroPage(region->bytes.data() + size_t(page) * kPage)) used.push_back(page);
    out.count(used.size());
    for (uint32_t page : used) {
      out.u32(page);
      out.bytes({region->bytes.data() + size_t(page) * kPage, kPage});
    }
  }
  out.end();
}

// Every page is written through the memory's own writer, so the CPU drops the code it
// translated from what changed (the JIT's translations are not part of a saved phone).
void loadMemory(emu::GuestMemory& memory, StateReader& in) {
  in.begin("mem");
  const auto& regions = memory.regions();
  if (in.count(12) != regions.size()) in.fail("the memory layout does not fit this phone");
  for (const auto& region : regions) {
    uint32_t base = in.u32(), size = in.u32(), perms = in.u32();
    if (base != region->base || size != region->size || perms != uint32_t(region->perms))
      in.fail("the memory layout does not fit this phone");
    const uint32_t pages = size / kPage;
    std::vector<bool> loaded(pages, false);
    size_t count = in.count(8 + kPage);
    for (size_t i = 0; i < count; ++i) {
      uint32_t page = in.u32();
      if (page >= pages || loaded[page]) in.fail("a memory page lies outside its region");
      std::vector<uint8_t> bytes = in.bytes();
      if (bytes.size() != kPage) in.fail("a memory page has the wrong size");
      memory.write(base + page * kPage, bytes.data(), kPage);
      loaded[page] = true;
    }
    for (uint32_t page = 0; page < pages; ++page)
      if (!loaded[page] && !zeroPage(region->bytes.data() + size_t(page) * kPage))
        memory.fill(base + page * kPage, 0, kPage);
  }
  in.end();
}

}  // namespace

void Phone::saveMachine(StateWriter& out) {
  out.begin("mach");
  out.begin("cpu");
  for (unsigned i = 0; i < 16; ++i) out.u32(cpu_.reg(i));
  out.u32(cpu_.cpsr());
  out.u64(cpu_.instructionsExecuted());
  out.end();
  saveMemory(memory_, out);
  out.end();
}

void Phone::loadMachine(StateReader& in) {
  in.begin("mach");
  in.begin("cpu");
  std::array<uint32_t, 16> regs;
  for (uint32_t& reg : regs) reg = in.u32();
  uint32_t cpsr = in.u32();
  // One of the ARM's modes: a word that names none is no CPU state.
  constexpr uint32_t kModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F};
  if (std::find(std::begin(kModes), std::end(kModes), cpsr & 0x1F) == std::end(kModes))
    in.fail("the CPU is in no mode the ARM has");
  uint64_t executed = in.u64();
  in.end();
  loadMemory(memory_, in);
  in.end();
  for (unsigned i = 0; i < 16; ++i) cpu_.setReg(i, regs[i]);
  cpu_.setCpsr(cpsr);
  cpu_.setInstructionsExecuted(executed);
  cpu_.takeBlockCounts(0, UINT32_MAX);  // the profile's counts were of the code that was there
}

}  // namespace fw

#include "disassembly.h"

#include <capstone.h>
#include <dlfcn.h>

#include <array>
#include <cstdio>

namespace emu {
namespace {

// Capstone is loaded at the first report a run makes: linked in, the relocations of its tables
// cost every start of every program about 2 MB of memory, for reports that most runs never make.
// Without it a report shows the encoding alone.
struct Capstone {
  void* library = dlopen(CAPSTONE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  template <typename Function>
  Function* find(const char* name) const {
    return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
  }
  decltype(cs_open)* open = find<decltype(cs_open)>("cs_open");
  decltype(cs_disasm)* disasm = find<decltype(cs_disasm)>("cs_disasm");
  decltype(cs_free)* free = find<decltype(cs_free)>("cs_free");
  decltype(cs_close)* close = find<decltype(cs_close)>("cs_close");
  bool usable() const { return open && disasm && free && close; }
};

// Capstone's text of one instruction of size bytes at address ("" when it decodes none).
std::string assembler(const std::array<uint8_t, 4>& bytes, size_t size, uint32_t address, bool thumb) {
  static const Capstone capstone;
  csh handle;
  if (!capstone.usable() || capstone.open(CS_ARCH_ARM, thumb ? CS_MODE_THUMB : CS_MODE_ARM, &handle) != CS_ERR_OK)
    return "";
  cs_insn* insn = nullptr;
  std::string text;
  if (capstone.disasm(handle, bytes.data(), size, address, 1, &insn) == 1) {
    text = insn->mnemonic;
    if (insn->op_str[0]) text += std::string(" ") + insn->op_str;
  }
  if (insn) capstone.free(insn, 1);
  capstone.close(&handle);
  return text;
}

}  // namespace

std::string describeInstruction(const GuestMemory& memory, uint32_t pc, bool thumb) {
  char encoding[24];
  std::array<uint8_t, 4> bytes{};
  size_t size;
  uint32_t at = pc & (thumb ? ~1u : ~3u);
  if (thumb) {
    if (!memory.contains(at, 2)) return "";
    uint16_t first = memory.read16(at), second = 0;
    // The ARM926's only 32-bit Thumb instructions: BL and BLX, a prefix and a suffix.
    bool pair = (first & 0xF800) == 0xF000 && memory.contains(at + 2, 2);
    if (pair) second = memory.read16(at + 2);
    pair = pair && ((second & 0xF800) == 0xF800 || (second & 0xF800) == 0xE800);
    if (pair) std::snprintf(encoding, sizeof encoding, "Thumb %04X %04X", first, second);
    else std::snprintf(encoding, sizeof encoding, "Thumb %04X", first);
    bytes = {uint8_t(first), uint8_t(first >> 8), uint8_t(second), uint8_t(second >> 8)};
    size = pair ? 4 : 2;
  } else {
    if (!memory.contains(at, 4)) return "";
    uint32_t word = memory.read32(at);
    std::snprintf(encoding, sizeof encoding, "ARM %08X", word);
    bytes = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    size = 4;
  }
  std::string text = assembler(bytes, size, at, thumb);
  return text.empty() ? encoding : std::string(encoding) + " " + text;
}

}  // namespace emu

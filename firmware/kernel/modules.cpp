/*
 * Holds the modules in order of rising id, unloaded ones included, and finds them by id, address
 * or image base with a plain scan. The alive flag decides which look-ups see a module, since an
 * unloaded one may share its addresses with a later one. Entries sit in a deque that grows only at
 * its end, so pointers handed out survive add(), but not load(), which replaces the whole table.
 */
#include "firmware/kernel/modules.h"

#include <algorithm>

namespace fw {

std::vector<uint32_t> Module::lastServices() const {
  std::vector<uint32_t> numbers;
  // recentServices is a ring indexed by the running call number. With 8 slots and 10 calls, calls
  // 2 to 9 are read from slots 2 to 7, then 0 and 1, oldest first; with fewer calls than slots,
  // the unused slots are left out.
  uint64_t kept = std::min<uint64_t>(servicesCalled, recentServices.size());
  for (uint64_t i = servicesCalled - kept; i < servicesCalled; ++i)
    numbers.push_back(recentServices[i % recentServices.size()]);
  return numbers;
}

Module& ModuleTable::add(std::string name, std::string path, emu::LoadedImage image) {
  modules_.push_back(Module{next_++, std::move(name), std::move(path), std::move(image), true});
  return modules_.back();
}

Module* ModuleTable::find(ModuleId id) {
  for (auto& m : modules_)
    if (m.id == id) return &m;
  return nullptr;
}

const Module* ModuleTable::find(ModuleId id) const {
  // The other find() changes nothing, so sharing it is harmless, and the result is const again.
  return const_cast<ModuleTable*>(this)->find(id);
}

// A live module wins. Among unloaded ones the newest is taken, as it was the last to occupy the
// address.
Module* ModuleTable::at(uint32_t address, bool includeUnloaded) {
  for (auto& m : modules_)
    if (m.alive && m.contains(address)) return &m;
  if (includeUnloaded)
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
      if (it->contains(address)) return &*it;
  return nullptr;
}

Module* ModuleTable::byBase(uint32_t base) {
  for (auto& m : modules_)
    if (m.alive && m.base() == base) return &m;
  return nullptr;
}

// A list of its own, so modules may be added or unloaded while the caller walks it; alive may then
// be out of date for later entries.
std::vector<Module*> ModuleTable::alive() {
  std::vector<Module*> list;
  for (auto& m : modules_)
    if (m.alive) list.push_back(&m);
  return list;
}

std::vector<Module*> ModuleTable::all() {
  std::vector<Module*> list;
  for (auto& m : modules_) list.push_back(&m);
  return list;
}

const std::string& ModuleTable::nameOf(ModuleId id) const {
  // Gives an unknown id something lasting to refer to.
  static const std::string kNone;
  auto* m = find(id);
  return m ? m->name : kNone;
}

namespace {

void saveCounts(StateWriter& out, const std::vector<uint64_t>& counts) {
  out.count(counts.size());
  for (uint64_t count : counts) out.u64(count);
}

std::vector<uint64_t> loadCounts(StateReader& in) {
  std::vector<uint64_t> counts(in.count(8));
  if (counts.size() > 0x10000) in.fail("a module's call counts are too many");
  for (uint64_t& count : counts) count = in.u64();
  return counts;
}

}  // namespace

// Of the image only the file and base are written; load() works out the rest from the file. The
// recent services carry no count, so both sides must agree on the ring's size.
void ModuleTable::save(StateWriter& out) const {
  out.begin("mods");
  out.i32(next_);
  out.count(modules_.size());
  for (const Module& m : modules_) {
    out.i32(m.id);
    out.text(m.name);
    out.text(m.path);
    out.bytes(m.file);
    out.u32(m.image.base);
    out.boolean(m.alive);
    out.u64(m.fileGrowth);
    out.u64(m.instructions);
    saveCounts(out, m.serviceCalls);
    saveCounts(out, m.serviceNanos);
    for (uint32_t number : m.recentServices) out.u32(number);
    out.u64(m.servicesCalled);
  }
  out.end();
}

void ModuleTable::load(StateReader& in, const Heap& heap) {
  in.begin("mods");
  ModuleId next = in.i32();
  std::deque<Module> modules;
  for (size_t n = in.count(40); n > 0; --n) {
    Module m{in.i32(), in.text(), in.text(), {}, true};
    // Ids must rise strictly and stay below next, so none is doubled, none is the firmware's and
    // add() cannot give one out again.
    if (m.id <= (modules.empty() ? kFirmware : modules.back().id) || m.id >= next) in.fail("module ids are out of order");
    m.file = in.bytes();
    m.image.base = in.u32();
    try {
      m.image.info = emu::inspect(m.file);
    } catch (const emu::LoadError& e) {
      in.fail("the image of module " + m.name + " is refused: " + e.what());
    }
    // Size 0 is ruled out first, because the last byte would otherwise be looked for before the
    // base. Only the heap's range matters here, not its blocks.
    if (m.image.info.size == 0 || !heap.contains(m.image.base) || !heap.contains(m.image.base + m.image.info.size - 1))
      in.fail("the image of module " + m.name + " lies outside the heap");
    m.alive = in.boolean();
    m.fileGrowth = in.u64();
    m.instructions = in.u64();
    m.serviceCalls = loadCounts(in);
    m.serviceNanos = loadCounts(in);
    for (uint32_t& number : m.recentServices) number = in.u32();
    m.servicesCalled = in.u64();
    modules.push_back(std::move(m));
  }
  in.end();
  modules_ = std::move(modules);
  next_ = next;
}

}  // namespace fw

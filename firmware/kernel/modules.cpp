#include "firmware/kernel/modules.h"

#include <algorithm>

namespace fw {

std::vector<uint32_t> Module::lastServices() const {
  std::vector<uint32_t> numbers;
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
  return const_cast<ModuleTable*>(this)->find(id);
}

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
  static const std::string kNone;
  auto* m = find(id);
  return m ? m->name : kNone;
}

}  // namespace fw

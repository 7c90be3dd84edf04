// Loaded module images and the lookups that attribute guest code to them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <deque>
#include <vector>

#include "emulator/loader.h"
#include "firmware/kernel/heap.h"
#include "firmware/logic/state_io.h"

namespace fw {

struct Module {
  ModuleId id;
  std::string name;  // file name without .elf
  std::string path;
  emu::LoadedImage image;
  bool alive = true;
  uint64_t fileGrowth = 0;  // bytes its writes added to files in folder 22

  // What the monitor shows: guest instructions run in its code (its calls into firmware
  // excluded), service calls by number, and, while profiling, host time per service.
  uint64_t instructions = 0;
  std::vector<uint64_t> serviceCalls = {};
  std::vector<uint64_t> serviceNanos = {};
  std::unordered_map<uint32_t, uint64_t> profiledBlocks = {};  // while profiling, kept at unload
  std::array<uint32_t, 8> recentServices{};  // ring of the last service numbers it called
  uint64_t servicesCalled = 0;
  void noteService(uint32_t number) {
    if (serviceCalls.size() <= number) serviceCalls.resize(number + 1);
    ++serviceCalls[number];
    recentServices[servicesCalled++ % recentServices.size()] = number;
  }
  std::vector<uint32_t> lastServices() const;  // oldest first
  // The image file as it was loaded: a saved phone keeps it, so that a restored module's symbols
  // and descriptions come back without the file.
  std::vector<uint8_t> file = {};

  uint32_t base() const { return image.base; }
  uint32_t size() const { return image.info.size; }
  bool contains(uint32_t address) const { return address >= base() && address - base() < size(); }
};

class ModuleTable {
 public:
  Module& add(std::string name, std::string path, emu::LoadedImage image);
  Module* find(ModuleId id);
  const Module* find(ModuleId id) const;
  // The live module whose image holds address (or, with includeUnloaded, one that held it last).
  Module* at(uint32_t address, bool includeUnloaded = false);
  Module* byBase(uint32_t base);  // a live module whose image starts at base
  std::vector<Module*> alive();
  std::vector<Module*> all();  // unloaded ones too, in load order
  const std::string& nameOf(ModuleId id) const;  // "" for the firmware

  // Every module loaded since the phone started, with its image file and counts; the translated
  // blocks' counts of the profile are not kept. Images must lie inside heap.
  void save(StateWriter& out) const;
  void load(StateReader& in, const Heap& heap);

 private:
  std::deque<Module> modules_;  // stable addresses
  ModuleId next_ = 1;
};

}  // namespace fw

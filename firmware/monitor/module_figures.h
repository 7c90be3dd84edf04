// Per loaded module, what the monitor shows: heap, texts, timers, hooks, files, instructions
// and service calls; and, from a profile, its top functions and its costliest services.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/trace.h"

namespace fw {

class Phone;

struct Counted {
  std::string name;
  uint64_t count = 0;  // calls, instructions or host nanoseconds
};

struct ModuleFigures {
  uint32_t id = 0;
  std::string name;
  uint32_t base = 0, size = 0;
  bool alive = true;
  uint64_t heapBytes = 0, heapBlocks = 0, texts = 0, timersPending = 0, timersDormant = 0;
  uint64_t hooks = 0, files = 0, books = 0, instructions = 0, servicesCalled = 0;
  std::vector<Counted> calls;         // by service, most called first
  std::vector<Counted> functions;     // while profiling: instructions by function, most first
  std::vector<Counted> serviceNanos;  // while profiling: host time by service, costliest first

  Json json() const;
};

// The live modules; with unloaded, every module loaded since the phone started.
std::vector<ModuleFigures> moduleFigures(Phone& phone, bool unloaded = false);

// The table `run --profile` prints: one block of lines per module.
std::string profileTable(const std::vector<ModuleFigures>& modules, size_t top = 5);

}  // namespace fw

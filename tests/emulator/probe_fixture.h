// A phone-less guest for the emulator tests: guest memory with a heap, the CPU, the CpuProbe
// image loaded, and services the test installs by number.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emulator/cpu.h"
#include "emulator/loader.h"
#include "emulator/memory_map.h"

namespace emu::test {

const std::vector<uint8_t>& imageFile(const std::string& path);

// Hands out heap blocks from the bottom up and counts them.
struct BumpHeap {
  uint32_t next = map::kHeapBase;
  int blocks = 0;
  uint32_t allocate(uint32_t size);
};

// Constants answer index + 0x100 and page events index + 0x5000, so no value equals its index.
LoaderHooks hooksFor(BumpHeap& heap);
constexpr uint32_t kConstantOffset = 0x100;
constexpr uint32_t kEventOffset = 0x5000;

class ProbeTest : public ::testing::Test {
 public:
  ProbeTest();

  uint32_t fn(const std::string& name) const;  // callable address of a probe symbol
  CallResult run(const std::string& name, std::initializer_list<uint32_t> args);
  void serve(uint32_t number, std::function<void()> service) { services_[number] = std::move(service); }

  GuestMemory memory;
  Cpu cpu{memory};
  BumpHeap heap;
  LoadedImage probe;

 private:
  std::map<uint32_t, std::function<void()>> services_;
};

}  // namespace emu::test

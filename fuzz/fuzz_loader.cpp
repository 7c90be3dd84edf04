// The module image loader: any file is loaded or refused with a LoadError.
#include <cstddef>
#include <cstdint>
#include <span>

#include "emulator/guest_memory.h"
#include "emulator/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kHeap = 0x12000000, kHeapSize = 0x10000;  // room for the applets' images
  emu::GuestMemory memory;
  memory.map(kHeap, kHeapSize, emu::kAll, "heap");
  emu::LoaderHooks hooks{
      [](uint32_t bytes) { return bytes <= kHeapSize ? kHeap : 0u; },
      [](uint32_t index) { return std::optional<uint32_t>(index + 1); },
      [](uint32_t index) { return std::optional<uint32_t>(index + 2); },
  };
  try {
    emu::LoadedImage image = emu::load(std::span(data, size), memory, hooks);
    image.describe(image.entryAddress());
  } catch (const emu::LoadError&) {
  }
  return 0;
}

// The checks of a module image file, and what the loader takes from a file that passes them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "loader.h"

namespace emu {

struct CheckedImage {
  ImageInfo info;
  std::span<const uint8_t> data;     // the loadable segment's bytes in the file
  std::vector<uint32_t> relocations; // image offsets of the R_ARM_RELATIVE words
};

// Throws LoadError with the reason when the file is refused.
CheckedImage checkImage(std::span<const uint8_t> file);

std::string hex(uint32_t value);  // "0x1A2B", as messages write numbers

}  // namespace emu

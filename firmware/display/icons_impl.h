// Rasterised built-in icons.
#pragma once
#include <cstdint>
#include <vector>

namespace fw::display {

struct IconMask {
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;  // rows of width bytes
};

// The icon drawn in a cell iconWidth(number, height) wide; kIconNone gives an empty mask.
IconMask renderIcon(uint32_t number, int height);

}  // namespace fw::display

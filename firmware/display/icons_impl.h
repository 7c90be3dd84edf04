// Rasterised built-in icons.
#pragma once
#include <cstdint>
#include <vector>

#include "firmware/display/mask_runs.h"

namespace fw::display {

struct IconMask {
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;  // rows of width bytes
  std::vector<MaskRun> runs;      // of the coverage, for drawing
};

// Stands for every number that names no icon (they all draw the same hollow box).
constexpr uint32_t kUnknownIcon = 0xFFFFFFFE;

// Icons taller than this are not drawn: no screen needs them, and each is rasterised in full.
constexpr int kMaxIconHeight = 1024;

// The icon drawn in a cell iconWidth(number, height) wide; kIconNone gives an empty mask.
IconMask renderIcon(uint32_t number, int height);

}  // namespace fw::display

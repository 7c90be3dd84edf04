// A coverage mask (glyph, icon) as runs along its rows, so drawing it skips the pixels it does
// not cover and fills the runs it covers fully; the other runs are blended.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw::display {

struct MaskRun {
  enum Kind : uint8_t { kBlend, kFull };
  uint16_t row, start, length;
  Kind kind;
};

// Runs in row order, left to right. A run of kind kFull covers each of its pixels fully; only short
// gaps of no coverage lie inside a run.
std::vector<MaskRun> maskRuns(const uint8_t* coverage, int width, int height);

}  // namespace fw::display

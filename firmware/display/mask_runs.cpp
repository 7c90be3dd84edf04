#include "firmware/display/mask_runs.h"

namespace fw::display {

namespace {
// Gaps of no coverage shorter than this stay inside a run: blending them costs less than
// starting another run.
constexpr int kShortGap = 8;
}  // namespace

std::vector<MaskRun> maskRuns(const uint8_t* coverage, int width, int height) {
  std::vector<MaskRun> runs;
  for (int row = 0; row < height; ++row) {
    const uint8_t* line = coverage + std::ptrdiff_t(row) * width;
    for (int x = 0; x < width;) {
      if (!line[x]) {
        ++x;
        continue;
      }
      int start = x, end = x;  // end: past the last covered pixel so far
      bool full = true;
      while (x < width && x - end < kShortGap) {
        if (line[x]) {
          full = full && line[x] == 255 && x == end;
          end = x + 1;
        }
        ++x;
      }
      x = end;
      runs.push_back({uint16_t(row), uint16_t(start), uint16_t(end - start), full ? MaskRun::kFull : MaskRun::kBlend});
    }
  }
  return runs;
}

}  // namespace fw::display

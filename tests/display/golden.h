// Golden screenshots: a framebuffer compared with a PNG kept in the tree.
//
// Set UPDATE_GOLDEN=1 to write the PNGs anew when a change of the picture is intended. The images
// of a folder are pinned to the font files they were made with (a fingerprint in the folder's
// file "fonts"): with other font files the comparison is not made and the result says so.
#pragma once
#include <string>

#include "firmware/display/display.h"

namespace fw::display::testing {

struct GoldenResult {
  enum Outcome { kSame, kDifferent, kMissing, kOtherFonts, kUpdated } outcome;
  std::string message;  // for a failure: what differs and where the actual and difference images are
};

// On a difference, NAME.actual.png and NAME.diff.png (changed pixels in red) are written to the
// build's golden-output folder.
GoldenResult compareWithGolden(const Framebuffer& fb, const std::string& goldenPath);

// Where a failed comparison of goldenPath writes its image with that suffix (".actual.png").
std::string goldenOutputPath(const std::string& goldenPath, const char* suffix);

// A hash of the DejaVu files that Fonts() loads.
std::string fontFingerprint();

}  // namespace fw::display::testing

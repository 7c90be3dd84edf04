// Where drawing changed a framebuffer: the box of pixels that differ from a background colour.
#pragma once
#include <optional>

#include "firmware/display/display.h"

namespace fw::display::testing {

inline std::optional<Box> inkBox(const Framebuffer& fb, Argb background, const Box& within) {
  std::optional<Box> ink;
  for (int y = std::max(within.y1, 0); y <= std::min(within.y2, fb.height() - 1); ++y) {
    for (int x = std::max(within.x1, 0); x <= std::min(within.x2, fb.width() - 1); ++x) {
      if (fb.at(x, y) == background) continue;
      if (!ink) ink = Box{x, y, x, y};
      ink->x1 = std::min(ink->x1, x);
      ink->x2 = std::max(ink->x2, x);
      ink->y1 = std::min(ink->y1, y);
      ink->y2 = std::max(ink->y2, y);
    }
  }
  return ink;
}

inline std::optional<Box> inkBox(const Framebuffer& fb, Argb background) {
  return inkBox(fb, background, {0, 0, fb.width() - 1, fb.height() - 1});
}

}  // namespace fw::display::testing

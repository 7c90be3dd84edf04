// DrawRect: a vertical gradient, first colour on the top row, second on the bottom row.
#include <algorithm>

#include "firmware/display/blend.h"

namespace fw::display {

void Painter::rect(const Box& box, Argb top, Argb bottom) {
  rect(box, top, bottom, screen());
}

__attribute__((target_clones("avx2", "default"))) void Painter::rect(const Box& box, Argb top, Argb bottom,
                                                                     const Box& within) {
  Box r = normalized(box);
  int x1 = std::max({r.x1, within.x1, 0}), x2 = std::min({r.x2, within.x2, fb_.width() - 1});
  int y1 = std::max({r.y1, within.y1, 0}), y2 = std::min({r.y2, within.y2, fb_.height() - 1});
  if (x1 > x2 || y1 > y2) return;
  // Colours follow the whole rectangle, so clipping never shifts the gradient.
  int64_t span = std::max<int64_t>(int64_t(r.y2) - r.y1, 1);
  for (int y = y1; y <= y2; ++y) {
    Argb color = mix(top, bottom, uint32_t((int64_t(y) - r.y1) * 65536 / span));
    Argb* row = fb_.pixels().data() + ptrdiff_t(y) * fb_.width();
    uint32_t alpha = channel(color, 24);
    if (alpha == 255) {
      fillRow(row + x1, x2 - x1 + 1, color);
    } else if (alpha != 0) {
      blendRow(row + x1, x2 - x1 + 1, color, alpha);
    }
  }
}

}  // namespace fw::display

#include "firmware/display/shapes.h"

namespace fw::display {

void fillRounded(Framebuffer& fb, const Box& box, float radius, Argb top, Argb bottom) {
  int y1 = std::max(box.y1, 0), y2 = std::min(box.y2, fb.height() - 1);
  int x1 = std::max(box.x1, 0), x2 = std::min(box.x2, fb.width() - 1);
  int span = std::max(box.y2 - box.y1, 1);
  for (int y = y1; y <= y2; ++y) {
    Argb color = mix(top, bottom, uint32_t(int64_t(y - box.y1) * 65536 / span));
    for (int x = x1; x <= x2; ++x) {
      float covered = sdf::coverage(roundedDistance(box, radius, {float(x) + 0.5f, float(y) + 0.5f}));
      if (covered > 0) fb.blend(x, y, color, uint8_t(covered * 255 + 0.5f));
    }
  }
}

void strokeRounded(Framebuffer& fb, const Box& box, float radius, float width, Argb color) {
  float inset = width / 2;
  fillShape(fb, box, color, [&](sdf::Vec p) { return sdf::outline(roundedDistance(box, radius, p) + inset, inset); });
}

void dropShadow(Framebuffer& fb, const Box& box, float radius, float spread, Argb color) {
  Box area{box.x1 - int(spread), box.y1 - int(spread), box.x2 + int(spread), box.y2 + int(spread)};
  int x1 = std::max(area.x1, 0), x2 = std::min(area.x2, fb.width() - 1);
  int y1 = std::max(area.y1, 0), y2 = std::min(area.y2, fb.height() - 1);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      float d = roundedDistance(box, radius, {float(x) + 0.5f, float(y) + 0.5f});
      if (d <= 0) continue;  // the panel covers it
      float fade = 1.0f - std::clamp(d / spread, 0.0f, 1.0f);
      if (fade > 0) fb.blend(x, y, color, uint8_t(fade * fade * 255));
    }
  }
}

}  // namespace fw::display

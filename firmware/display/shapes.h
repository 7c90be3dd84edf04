// Smooth panels for the firmware's screens: rounded rectangles, outlines, shadows, shapes.
#pragma once
#include <algorithm>

#include "firmware/display/blend.h"
#include "firmware/display/sdf.h"

namespace fw::display {

// Rounded rectangle with a vertical gradient, anti-aliased edges.
void fillRounded(Framebuffer& fb, const Box& box, float radius, Argb top, Argb bottom);
void strokeRounded(Framebuffer& fb, const Box& box, float radius, float width, Argb color);
// A soft shadow around the box, fading out over `spread` pixels.
void dropShadow(Framebuffer& fb, const Box& box, float radius, float spread, Argb color);

// Any shape given by its distance in pixels, drawn within `area`.
template <class Distance>
void fillShape(Framebuffer& fb, const Box& area, Argb color, Distance&& distance) {
  int x1 = std::max(area.x1, 0), x2 = std::min(area.x2, fb.width() - 1);
  int y1 = std::max(area.y1, 0), y2 = std::min(area.y2, fb.height() - 1);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      float covered = sdf::coverage(distance(sdf::Vec{float(x) + 0.5f, float(y) + 0.5f}));
      if (covered > 0) fb.blend(x, y, color, uint8_t(covered * 255 + 0.5f));
    }
  }
}

// The distance to a box's rounded outline, in pixel coordinates.
inline float roundedDistance(const Box& box, float radius, sdf::Vec p) {
  sdf::Vec centre{(box.x1 + box.x2 + 1) / 2.0f, (box.y1 + box.y2 + 1) / 2.0f};
  sdf::Vec half{box.width() / 2.0f, box.height() / 2.0f};
  return sdf::box(p, centre, half, std::min({radius, half.x, half.y}));
}

}  // namespace fw::display

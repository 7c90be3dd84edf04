#include "firmware/display/shapes.h"

#include <cstring>
#include <vector>

namespace fw::display {
namespace {

// The coverage of a rounded shape depends only on its size and parameters, not on where it is
// drawn (pixel centres relative to the box are exact in float), so each is rasterised once and
// kept: the firmware's screens draw the same few panels, bars and shadows at every repaint.
struct ShapeKey {
  enum Kind { kFill, kStroke, kShadow } kind;
  int width, height;
  float radius, extra;  // extra: the stroke's width or the shadow's spread
  bool operator==(const ShapeKey& other) const {
    return kind == other.kind && width == other.width && height == other.height &&
           std::memcmp(&radius, &other.radius, sizeof radius) == 0 && std::memcmp(&extra, &other.extra, sizeof extra) == 0;
  }
};

constexpr size_t kKeptShapes = 32;

template <class Coverage>
const std::vector<uint8_t>& shapeMask(const ShapeKey& key, Coverage&& coverage) {
  thread_local std::vector<std::pair<ShapeKey, std::vector<uint8_t>>> kept;
  for (auto& [k, mask] : kept)
    if (k == key) return mask;
  if (kept.size() >= kKeptShapes) kept.erase(kept.begin());
  std::vector<uint8_t> mask(size_t(key.width) * size_t(key.height));
  for (int y = 0; y < key.height; ++y)
    for (int x = 0; x < key.width; ++x) mask[size_t(y) * size_t(key.width) + size_t(x)] = coverage(x, y);
  return kept.emplace_back(key, std::move(mask)).second;
}

// Draws a mask whose top left is at area's corner, clipped to the screen; the colour of a row
// comes from rowColor(y).
template <class RowColor>
void drawShape(Framebuffer& fb, const Box& area, const std::vector<uint8_t>& mask, RowColor&& rowColor) {
  int x1 = std::max(area.x1, 0), x2 = std::min(area.x2, fb.width() - 1);
  int y1 = std::max(area.y1, 0), y2 = std::min(area.y2, fb.height() - 1);
  if (x1 > x2) return;
  for (int y = y1; y <= y2; ++y) {
    const uint8_t* coverage = mask.data() + size_t(y - area.y1) * size_t(area.width()) + size_t(x1 - area.x1);
    blendRow(fb.pixels().data() + ptrdiff_t(y) * fb.width() + x1, coverage, x2 - x1 + 1, rowColor(y));
  }
}

uint8_t coverageByte(float covered) { return covered > 0 ? uint8_t(covered * 255 + 0.5f) : 0; }

}  // namespace

void fillRounded(Framebuffer& fb, const Box& box, float radius, Argb top, Argb bottom) {
  if (box.width() < 1 || box.height() < 1) return;
  const auto& mask = shapeMask({ShapeKey::kFill, box.width(), box.height(), radius, 0}, [&](int x, int y) {
    return coverageByte(sdf::coverage(roundedDistance(box, radius, {float(box.x1 + x) + 0.5f, float(box.y1 + y) + 0.5f})));
  });
  int span = std::max(box.y2 - box.y1, 1);
  drawShape(fb, box, mask, [&](int y) { return mix(top, bottom, uint32_t(int64_t(y - box.y1) * 65536 / span)); });
}

void strokeRounded(Framebuffer& fb, const Box& box, float radius, float width, Argb color) {
  if (box.width() < 1 || box.height() < 1) return;
  float inset = width / 2;
  const auto& mask = shapeMask({ShapeKey::kStroke, box.width(), box.height(), radius, width}, [&](int x, int y) {
    sdf::Vec p{float(box.x1 + x) + 0.5f, float(box.y1 + y) + 0.5f};
    return coverageByte(sdf::coverage(sdf::outline(roundedDistance(box, radius, p) + inset, inset)));
  });
  drawShape(fb, box, mask, [&](int) { return color; });
}

void dropShadow(Framebuffer& fb, const Box& box, float radius, float spread, Argb color) {
  Box area{box.x1 - int(spread), box.y1 - int(spread), box.x2 + int(spread), box.y2 + int(spread)};
  if (area.width() < 1 || area.height() < 1) return;
  const auto& mask = shapeMask({ShapeKey::kShadow, area.width(), area.height(), radius, spread}, [&](int x, int y) {
    float d = roundedDistance(box, radius, {float(area.x1 + x) + 0.5f, float(area.y1 + y) + 0.5f});
    if (d <= 0) return uint8_t(0);  // the panel covers it
    float fade = 1.0f - std::clamp(d / spread, 0.0f, 1.0f);
    return fade > 0 ? uint8_t(fade * fade * 255) : uint8_t(0);
  });
  drawShape(fb, area, mask, [&](int) { return color; });
}

}  // namespace fw::display

/*
 * Rasterises shapes into one RGBA byte buffer. Each Fill method passes a bounding box and a point
 * test to Cover, which measures how much of each pixel lies inside and has Blend mix the colour in
 * by that share. FillGlyph builds on FillRoundedRect instead. Shapes mix with what is already
 * there, so drawing order matters.
 */
#include "canvas.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace grinzap_pictures {
namespace {
constexpr int kSamples = 4;  // per axis, per pixel
}

Canvas::Canvas(int width, int height, Color background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4) {
  // The pixels are row-major, four bytes each with no row padding; Blend and WritePng rely on this
  // layout.
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = background.r;
    pixels_[i + 1] = background.g;
    pixels_[i + 2] = background.b;
    pixels_[i + 3] = background.a;
  }
}

// Has no bounds check: x and y must lie on the canvas, which Cover's clipping ensures. An opaque
// 255 over 40 at coverage 0.5 gives 148.
void Canvas::Blend(int x, int y, Color color, double coverage) {
  std::uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  double alpha = coverage * color.a / 255.0;
  auto mix = [alpha](std::uint8_t under, std::uint8_t over) {
    return static_cast<std::uint8_t>(std::lround(under + (over - under) * alpha));
  };
  p[0] = mix(p[0], color.r);
  p[1] = mix(p[1], color.g);
  p[2] = mix(p[2], color.b);
  p[3] = static_cast<std::uint8_t>(std::lround(p[3] + (255 - p[3]) * alpha));
}

template <typename Inside>
void Canvas::Cover(double x0, double y0, double x1, double y1, Color color, Inside inside) {
  // Rounding outward keeps partly covered edge pixels, and clamping lets shapes hang over the
  // canvas edge.
  int left = std::max(0, static_cast<int>(std::floor(x0)));
  int top = std::max(0, static_cast<int>(std::floor(y0)));
  int right = std::min(width_, static_cast<int>(std::ceil(x1)));
  int bottom = std::min(height_, static_cast<int>(std::ceil(y1)));
  for (int y = top; y < bottom; y++) {
    for (int x = left; x < right; x++) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; sy++)
        for (int sx = 0; sx < kSamples; sx++)
          if (inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples)) hits++;
      // With 16 samples a pixel, 8 hits give coverage 0.5.
      if (hits) Blend(x, y, color, static_cast<double>(hits) / (kSamples * kSamples));
    }
  }
}

void Canvas::FillRoundedRect(double x, double y, double w, double h, double radius, Color color) {
  Cover(x, y, x + w, y + h, color, [=](double px, double py) {
    // Both distances are zero except near a side, so the radius test only trims corners. With
    // radius 0 it leaves a plain rectangle.
    double dx = std::max({x + radius - px, 0.0, px - (x + w - radius)});
    double dy = std::max({y + radius - py, 0.0, py - (y + h - radius)});
    return px >= x && px <= x + w && py >= y && py <= y + h && dx * dx + dy * dy <= radius * radius;
  });
}

void Canvas::FillCircle(double cx, double cy, double radius, Color color) {
  Cover(cx - radius, cy - radius, cx + radius, cy + radius, color, [=](double px, double py) {
    double dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= radius * radius;
  });
}

void Canvas::FillLowerArc(double cx, double cy, double radius, double thickness, Color color) {
  double outer = radius + thickness / 2, inner = radius - thickness / 2;
  Cover(cx - outer, cy, cx + outer, cy + outer, color, [=](double px, double py) {
    double dx = px - cx, dy = py - cy;
    double d2 = dx * dx + dy * dy;
    // y grows downward, so dy >= 0 is the lower half.
    return dy >= 0 && d2 <= outer * outer && d2 >= inner * inner;
  });
}

void Canvas::FillGlyph(const std::uint8_t* rows, int row_count, int x, int y, int size,
                       Color color) {
  for (int row = 0; row < row_count; row++)
    for (int column = 0; column < 3; column++)
      if (rows[row] & (4 >> column))
        FillRoundedRect(x + column * size, y + row * size, size, size, 0, color);
}

bool Canvas::WritePng(const std::string& path) const {
  return stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4) != 0;
}

}  // namespace grinzap_pictures

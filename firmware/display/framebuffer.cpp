/*
 * Keeps the picture as one array of pixels, row after row, and changes single pixels or all of
 * them. Single-pixel writes off the screen are ignored, so a shape may hang over an edge.
 */
#include <algorithm>
#include <stdexcept>

#include "firmware/display/blend.h"

namespace fw::display {

Framebuffer::Framebuffer(int width, int height, Argb fill) : width_(width), height_(height) {
  if (width < 1 || height < 1) throw std::invalid_argument("framebuffer size below 1x1");
  pixels_.assign(size_t(width) * height, fill);
}

void Framebuffer::set(int x, int y, Argb color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[size_t(y) * width_ + x] = color;
}

void Framebuffer::blend(int x, int y, Argb color, uint8_t coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Argb& pixel = pixels_[size_t(y) * width_ + x];
  // The colour's own alpha is scaled by the coverage before blending.
  pixel = over(pixel, color, mul255(channel(color, 24), coverage));
}

void Framebuffer::fill(Argb color) { std::fill(pixels_.begin(), pixels_.end(), color); }

}  // namespace fw::display

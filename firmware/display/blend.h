// Pixel arithmetic shared by everything that draws.
#pragma once
#include <cstdint>

#include "firmware/display/display.h"

namespace fw::display {

constexpr uint32_t channel(Argb color, int shift) { return (color >> shift) & 0xFF; }

// x * y / 255, rounded, for x, y in 0..255.
constexpr uint32_t mul255(uint32_t x, uint32_t y) {
  uint32_t v = x * y + 128;
  return (v + (v >> 8)) >> 8;
}

// src drawn over dst with opacity `alpha` (0..255, already including src's own alpha). Red and
// blue are mixed together in one word, each lane rounded as x / 255.
constexpr Argb over(Argb dst, Argb src, uint32_t alpha) {
  if (alpha == 0) return dst;
  if (alpha == 255) return src | 0xFF000000;
  uint32_t inverse = 255 - alpha;
  uint32_t rb = (src & 0xFF00FF) * alpha + (dst & 0xFF00FF) * inverse + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  uint32_t g = channel(src, 8) * alpha + channel(dst, 8) * inverse + 0x80;
  g = (g + (g >> 8)) >> 8;
  uint32_t a = alpha + mul255(channel(dst, 24), inverse);
  return a << 24 | rb | g << 8;
}

// Channel-wise mix of two colours, t in 0..65536 (0 gives a, 65536 gives b).
constexpr Argb mix(Argb a, Argb b, uint32_t t) {
  Argb result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int64_t from = channel(a, shift), to = channel(b, shift);
    int64_t value = from + (((to - from) * int64_t(t) + 32768) >> 16);
    result |= uint32_t(value) << shift;
  }
  return result;
}

constexpr Argb withAlpha(Argb color, uint32_t alpha) { return (color & 0xFFFFFF) | alpha << 24; }

}  // namespace fw::display

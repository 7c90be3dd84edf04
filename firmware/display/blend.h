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

// src drawn over dst with opacity `alpha` (0..255, already including src's own alpha).
constexpr Argb over(Argb dst, Argb src, uint32_t alpha) {
  if (alpha == 0) return dst;
  if (alpha == 255) return src | 0xFF000000;
  uint32_t inverse = 255 - alpha;
  uint32_t r = mul255(channel(src, 16), alpha) + mul255(channel(dst, 16), inverse);
  uint32_t g = mul255(channel(src, 8), alpha) + mul255(channel(dst, 8), inverse);
  uint32_t b = mul255(channel(src, 0), alpha) + mul255(channel(dst, 0), inverse);
  uint32_t a = alpha + mul255(channel(dst, 24), inverse);
  return a << 24 | r << 16 | g << 8 | b;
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

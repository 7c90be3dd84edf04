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
// blue are mixed together in one word, each lane rounded as x / 255. Branch-free, so loops of it
// vectorise: alpha 0 gives dst and alpha 255 gives src, opaque, exactly.
constexpr Argb over(Argb dst, Argb src, uint32_t alpha) {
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

// One row of a coverage mask (glyph, icon) drawn in a colour: four pixels at a time in 16-bit
// lanes (blue, green, red, alpha of each), by the same arithmetic as over(), so the result is the
// same to the bit.
inline void blendRow(Argb* target, const uint8_t* coverage, int count, Argb color) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  using Lanes = uint16_t __attribute__((vector_size(32)));
  uint32_t opacity = channel(color, 24);
  const uint16_t b = uint16_t(channel(color, 0)), g = uint16_t(channel(color, 8)), r = uint16_t(channel(color, 16));
  const Lanes source = {b, g, r, 0, b, g, r, 0, b, g, r, 0, b, g, r, 0};
  const Lanes alphaLane = {0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF};
  using Four = uint8_t __attribute__((vector_size(4)));
  using Words = uint32_t __attribute__((vector_size(16)));
  const Argb solid = color | 0xFF000000;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    // Four pixels not covered stay as they are, and four fully covered in an opaque colour take
    // it: what the arithmetic below gives them too.
    uint32_t four;
    __builtin_memcpy(&four, coverage + i, sizeof four);
    if (four == 0) continue;
    if (four == 0xFFFFFFFF && opacity == 255) {
      target[i] = target[i + 1] = target[i + 2] = target[i + 3] = solid;
      continue;
    }
    Four covered;
    __builtin_memcpy(&covered, coverage + i, sizeof covered);
    Words each = __builtin_convertvector(covered, Words);  // each pixel's coverage in all its four bytes
    each |= each << 8;
    each |= each << 16;
    Lanes alpha = __builtin_convertvector(reinterpret_cast<Bytes&>(each), Lanes) * uint16_t(opacity) + 128;
    alpha = (alpha + (alpha >> 8)) >> 8;
    Bytes under;
    __builtin_memcpy(&under, target + i, sizeof under);
    Lanes mixed = source * alpha + __builtin_convertvector(under, Lanes) * (255 - alpha) + 128;
    mixed = ((mixed + (mixed >> 8)) >> 8) + (alpha & alphaLane);
    Bytes result = __builtin_convertvector(mixed, Bytes);
    __builtin_memcpy(target + i, &result, sizeof result);
  }
  for (; i < count; ++i) target[i] = over(target[i], color, mul255(coverage[i], opacity));
}

// count pixels set to one colour, eight at a time.
inline void fillRow(Argb* target, int count, Argb color) {
  using Eight = uint32_t __attribute__((vector_size(32)));
  const Eight eight = {color, color, color, color, color, color, color, color};
  int i = 0;
  for (; i + 8 <= count; i += 8) __builtin_memcpy(target + i, &eight, sizeof eight);
  for (; i < count; ++i) target[i] = color;
}

// One row covered by a colour at the same opacity throughout.
inline void blendRow(Argb* target, int count, Argb color, uint32_t alpha) {
  for (int i = 0; i < count; ++i) target[i] = over(target[i], color, alpha);
}

}  // namespace fw::display

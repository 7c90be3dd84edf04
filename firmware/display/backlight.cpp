#include <algorithm>

#include "firmware/display/blend.h"

namespace fw::display {

// Level 0 keeps 15% of the brightness: a dimmed screen is still legible in screenshots.
Framebuffer withBacklight(const Framebuffer& fb, int level) {
  level = std::clamp(level, 0, 100);
  if (level == 100) return fb;
  uint32_t scale = 38 + (255 - 38) * uint32_t(level) / 100;  // 38/255 = 15%
  Framebuffer dimmed = fb;
  for (Argb& pixel : dimmed.pixels()) {
    pixel = (pixel & 0xFF000000) | mul255(channel(pixel, 16), scale) << 16 |
            mul255(channel(pixel, 8), scale) << 8 | mul255(channel(pixel, 0), scale);
  }
  return dimmed;
}

}  // namespace fw::display

// A message box's picture, drawn over whatever the screen shows.
#pragma once
#include "firmware/display/display.h"

namespace fw::display {

struct MessageBoxView {
  Glyphs header, body;
  uint32_t icon = kIconNone;            // built-in icon number, or kIconNone
  const Image* picture = nullptr;       // a registered picture instead of the icon
};
// Boxes are drawn in order, each over the previous (the newest last).
void drawMessageBox(Framebuffer& fb, Fonts& fonts, const MessageBoxView& box);

}  // namespace fw::display

// The firmware's own screensaver picture, shown until an applet installs a draw method.
#pragma once
#include <vector>

#include "firmware/display/display.h"

namespace fw::display {

void drawDefaultScreensaver(Framebuffer& fb, Fonts& fonts, const Glyphs& time, const Glyphs& date);

}  // namespace fw::display

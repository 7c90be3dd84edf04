// The power menu's picture over the screen, and the black screen of a phone that is off.
#pragma once
#include <vector>

#include "firmware/display/display.h"

namespace fw::display {

struct PowerMenuView { std::vector<Glyphs> items; int cursor = 0; };
void drawPowerMenu(Framebuffer& fb, Fonts& fonts, const PowerMenuView& view);
void drawPoweredOff(Framebuffer& fb);

}  // namespace fw::display

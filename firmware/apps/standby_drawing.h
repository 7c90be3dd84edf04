// The standby (home) screen's picture: wallpaper, status bar, clock, date, operator, soft keys.
#pragma once
#include <vector>

#include "firmware/display/display.h"

namespace fw::display {

struct StandbyView {
  Glyphs time, date, operatorName, leftSoftKey, rightSoftKey;
  int batteryPercent = 100;
  int signalBars = 4;  // 0..4
  bool charging = false, keyLocked = false, silent = false;
};
void drawStandby(Framebuffer& fb, Fonts& fonts, const StandbyView& view);

}  // namespace fw::display

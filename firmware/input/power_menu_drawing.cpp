// The power menu popup, and the screen of a phone that is off.
#include "firmware/input/power_menu_drawing.h"
#include "firmware/display/widgets.h"

namespace fw::display {

void drawPowerMenu(Framebuffer& fb, Fonts& fonts, const PowerMenuView& view) {
  Painter painter(fb, fonts);
  painter.rect({0, 0, fb.width() - 1, fb.height() - 1}, palette::kDim, palette::kDim);
  Scale scale(fb);
  int margin = scale(20);
  popupList(fb, fonts, view.items, view.cursor, {margin, margin, fb.width() - 1 - margin, fb.height() - 1 - margin}, false);
}

void drawPoweredOff(Framebuffer& fb) { fb.fill(0xFF000000); }

}  // namespace fw::display

// The firmware's own screensaver, shown until an applet installs a draw method of its own.
#include "firmware/apps/screensaver_drawing.h"
#include "firmware/display/widgets.h"

namespace fw::display {

// Lays out time and date as one block, each line first fitted to the width between the margins.
void drawDefaultScreensaver(Framebuffer& fb, Fonts& fonts, const Glyphs& time, const Glyphs& date) {
  Scale scale(fb);
  Painter painter(fb, fonts);
  fb.fill(0xFF000000);
  int margin = scale(8), width = fb.width() - 2 * margin;
  FontSpec clockFont = fitted(fonts, scale.font(52), time, width);
  FontSpec dateFont = fitted(fonts, scale.font(17), date, width);
  int block = fonts.lineHeight(clockFont) + scale(4) + fonts.lineHeight(dateFont);
  // Two fifths of the free height go above the block: 320 rows and a block of 80 give 240 * 2 / 5
  // = 96.
  int top = (fb.height() - block) * 2 / 5;
  Box across{margin, top, fb.width() - 1 - margin, fb.height() - 1};
  painter.text(time, clockFont, kCentre, across, 0xFFC8CED6);
  // Only the top edge moves, by the same line height and gap that were counted in block.
  across.y1 += fonts.lineHeight(clockFont) + scale(4);
  painter.text(date, dateFont, kCentre, across, 0xFF7A838F);
}

}  // namespace fw::display

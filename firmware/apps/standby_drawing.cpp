// The standby (home) screen: wallpaper, status bar, clock, date, operator, soft keys.
#include <algorithm>
#include <string>
#include <tuple>

#include "firmware/apps/standby_drawing.h"
#include "firmware/display/shapes.h"
#include "firmware/display/widgets.h"

namespace fw::display {
namespace {

constexpr uint32_t kChargingIcon = 0x11, kKeyLockIcon = 0x12, kSilentIcon = 0x13;

// The two gradients meet in the same colour, so no seam shows between them. On a height of 320 the
// upper one ends at row 320 * 11 / 20 = 176.
void wallpaper(Framebuffer& fb, Fonts& fonts) {
  Painter painter(fb, fonts);
  int w = fb.width(), h = fb.height(), middle = h * 11 / 20;
  painter.rect({0, 0, w - 1, middle}, 0xFF0C1E3A, 0xFF1F5F86);
  painter.rect({0, middle + 1, w - 1, h - 1}, 0xFF1F5F86, 0xFF0A1828);
  // Soft light circles, placed by proportion so every screen size gets the same picture.
  struct Glow { float x, y, r; Argb color; };
  for (Glow glow : {Glow{0.18f, 0.62f, 0.30f, 0x12FFFFFF}, Glow{0.86f, 0.30f, 0.22f, 0x10B8E0FF},
                    Glow{0.62f, 0.86f, 0.18f, 0x0EFFFFFF}, Glow{0.08f, 0.20f, 0.10f, 0x0CFFFFFF}}) {
    // The centre follows width and height, but the radius follows the shorter side, which keeps
    // the circles round. At 240 by 320 the first glow has its centre at (43.2, 198.4) and radius
    // 0.30 * 240 = 72.
    float side = float(std::min(w, h));
    sdf::Vec centre{glow.x * w, glow.y * h};
    float radius = glow.r * side;
    // The casts drop fractions, so the box gets an extra pixel on each side to keep the circle's
    // edge from being cut.
    Box area{int(centre.x - radius) - 1, int(centre.y - radius) - 1, int(centre.x + radius) + 1, int(centre.y + radius) + 1};
    fillShape(fb, area, glow.color, [&](sdf::Vec p) { return sdf::circle(p, centre, radius); });
  }
}

// Draws four bars, of which the first "bars" are white and the rest faint, so 0 still shows four
// faint ones. baseline is the lowest row of each bar.
void signalBars(Framebuffer& fb, Fonts& fonts, const Scale& scale, int bars, int baseline) {
  Painter painter(fb, fonts);
  int x = scale(6), width = scale(3), gap = scale(2);
  for (int bar = 0; bar < 4; ++bar) {
    // Before scaling the heights are 4, 7, 10 and 13.
    int height = scale(4.0f + 3.0f * bar);
    Argb color = bar < bars ? palette::kWhite : 0x50FFFFFF;
    painter.rect({x, baseline - height + 1, x + width - 1, baseline}, color, color);
    x += width + gap;
  }
}

// The battery at the right end of the bar; returns the leftmost column it takes.
int batteryGauge(Framebuffer& fb, const Scale& scale, int percent, int centreY) {
  int width = scale(22), height = scale(11), nub = scale(2.5f);
  // The tip sits to the right of the body, so its width is taken off here. It then ends scale(6)
  // columns from the edge, the same margin that the signal bars have on the left.
  int right = fb.width() - 1 - scale(6) - nub;
  Box body{right - width + 1, centreY - height / 2, right, centreY - height / 2 + height - 1};
  float radius = float(scale(2.5f));
  strokeRounded(fb, body, radius, std::max(1.0f, 1.2f * scale.factor), palette::kWhite);
  Box tip{right + 1, centreY - height / 4, right + nub, centreY + height / 4};
  fillRounded(fb, tip, 1.0f, palette::kWhite, palette::kWhite);
  int inset = scale(2.5f);
  Box inner{body.x1 + inset, body.y1 + inset, body.x2 - inset, body.y2 - inset};
  // Clamping keeps the fill inside the body for a reading outside 0 to 100. With an inner width of
  // 16, 50 percent fills 8 columns and 5 percent gives 80 / 100 = 0, which is skipped below
  // because its box would end before it starts.
  int filled = inner.width() * std::clamp(percent, 0, 100) / 100;
  if (filled > 0) {
    // 20 percent is already red, 21 is white.
    Argb color = percent <= 20 ? 0xFFFF5A4A : palette::kWhite;
    fillRounded(fb, {inner.x1, inner.y1, inner.x1 + filled - 1, inner.y2}, 1.0f, color, color);
  }
  return body.x1;
}

// Works from the right edge to the left: x is the rightmost column for the next item, and each
// item drawn moves it by its own width and a gap. The height returned tells drawStandby where the
// content below may start.
int statusBar(Framebuffer& fb, Fonts& fonts, const StandbyView& view) {
  Scale scale(fb);
  Painter painter(fb, fonts);
  int height = scale(22);
  painter.rect({0, 0, fb.width() - 1, height - 1}, 0x70000000, 0x50000000);
  int centreY = height / 2;
  signalBars(fb, fonts, scale, std::clamp(view.signalBars, 0, 4), centreY + scale(6));

  int x = batteryGauge(fb, scale, view.batteryPercent, centreY) - scale(4);
  FontSpec font = scale.font(13, FontSpec::Bold);
  // Clamped as in batteryGauge, so the number and the fill agree.
  Glyphs percent = glyphsFromUtf8(std::to_string(std::clamp(view.batteryPercent, 0, 100)) + "%");
  int textWidth = fonts.textWidth(font, percent);
  bandLabel(painter, fonts, percent, font, {x - textWidth + 1, 0, x, height - 1}, kRight, palette::kWhite);
  x -= textWidth + scale(4);
  int iconHeight = scale(15), iconTop = centreY - iconHeight / 2;
  // Listed from right to left: charging is next to the percentage, then silent, then key lock. A
  // hidden icon takes no room, so with only the key lock on, that icon stands next to the
  // percentage.
  for (auto [shown, icon, color] : {std::tuple{view.charging, kChargingIcon, Argb(0xFFFFD54A)},
                                    std::tuple{view.silent, kSilentIcon, palette::kWhite},
                                    std::tuple{view.keyLocked, kKeyLockIcon, palette::kWhite}}) {
    if (!shown) continue;
    int width = iconWidth(icon, iconHeight);
    painter.icon(icon, x - width + 1, iconTop, iconHeight, color);
    x -= width + scale(3);
  }
  return height;
}

}  // namespace

// Paints from back to front. The wallpaper covers the whole frame and must come first; the
// half-transparent status bar then lies over it, and the texts and soft keys follow.
void drawStandby(Framebuffer& fb, Fonts& fonts, const StandbyView& view) {
  Scale scale(fb);
  Painter painter(fb, fonts);
  wallpaper(fb, fonts);
  int top = statusBar(fb, fonts, view);
  // The strip below this row is kept for the soft keys, which are drawn last.
  int bottom = fb.height() - scale(28);
  int margin = scale(8), width = fb.width() - 2 * margin;
  Box across{margin, 0, fb.width() - 1 - margin, fb.height() - 1};

  FontSpec operatorFont = fitted(fonts, scale.font(17, FontSpec::Bold), view.operatorName, width);
  int operatorTop = top + scale(8);
  painter.text(view.operatorName, operatorFont, kCentre, {across.x1, operatorTop, across.x2, bottom}, 0xFFE8F1FA);

  FontSpec clockFont = fitted(fonts, scale.font(fb.width() > fb.height() ? 56 : 60), view.time, width);
  FontSpec dateFont = fitted(fonts, scale.font(18), view.date, width);
  int block = fonts.lineHeight(clockFont) + fonts.lineHeight(dateFont);
  int below = operatorTop + fonts.lineHeight(operatorFont);
  // Two fifths of the space left between operator line and soft keys go above the clock: below 60,
  // bottom 292 and block 92 leave 140, so the clock starts at 60 + 56 = 116. When the block is
  // taller than the space, max keeps the clock from moving up over the operator line.
  int clockTop = below + std::max(0, (bottom - below - block) * 2 / 5);
  int shadow = scale(1.5f);
  // The shadow goes first, shifted right and down, so that the white digits cover it.
  painter.text(view.time, clockFont, kCentre, {across.x1 + shadow, clockTop + shadow, across.x2 + shadow, bottom}, 0x60000000);
  painter.text(view.time, clockFont, kCentre, {across.x1, clockTop, across.x2, bottom}, palette::kWhite);
  int dateTop = clockTop + fonts.lineHeight(clockFont);
  painter.text(view.date, dateFont, kCentre, {across.x1, dateTop, across.x2, bottom}, 0xFFD4E4F4);

  softKeyBar(fb, fonts, view.leftSoftKey, {}, view.rightSoftKey);
}

}  // namespace fw::display

/*
 * Draws labels, the soft-key bar and scroll bars through a Painter, and works out which font size
 * or first row fits a given space. The soft-key bar places its three labels in one shared band, so
 * long ones can overlap.
 */
#include "firmware/display/widgets.h"

#include "firmware/display/shapes.h"

namespace fw::display {

void bandLabel(Painter& painter, Fonts& fonts, const Glyphs& text, const FontSpec& font, const Box& band, int justify,
               Argb color) {
  // Text taller than the band gets a top above it, and the box passed on starts there too.
  int top = band.y1 + (band.height() - fonts.lineHeight(font)) / 2;
  painter.text(text, font, justify, {band.x1, top, band.x2, band.y2}, color);
}

FontSpec fitted(Fonts& fonts, FontSpec font, const Glyphs& line, int width) {
  while (font.pixels > 6 && fonts.textWidth(font, line) > width) --font.pixels;
  // At 6 pixels the search stops, so the line may still be wider than `width`.
  return font;
}

int softKeyBar(Framebuffer& fb, Fonts& fonts, const Glyphs& left, const Glyphs& middle, const Glyphs& right) {
  Scale scale(fb);
  Painter painter(fb, fonts);
  int height = scale(28);
  Box bar{0, fb.height() - height, fb.width() - 1, fb.height() - 1};
  painter.rect(bar, 0xE0262C36, 0xF0101318);
  painter.rect({bar.x1, bar.y1, bar.x2, bar.y1}, 0x40FFFFFF, 0x40FFFFFF);
  FontSpec font = scale.font(16, FontSpec::Bold);
  int pad = scale(8);
  Box inner{bar.x1 + pad, bar.y1, bar.x2 - pad, bar.y2};
  bandLabel(painter, fonts, left, font, inner, kLeft, palette::kWhite);
  bandLabel(painter, fonts, middle, font, inner, kCentre, palette::kWhite);
  bandLabel(painter, fonts, right, font, inner, kRight, palette::kWhite);
  return bar.y1;
}

// Walks back from the cursor's row while rows fit, so `cursor` must index `heights`. Four rows of
// 30 with cursor 3 and room 70 give first 2.
size_t firstShown(const std::vector<int>& heights, size_t cursor, int room) {
  int used = 0;
  size_t first = cursor + 1;
  while (first > 0 && used + heights[first - 1] <= room) used += heights[--first];
  return std::min(first, cursor);  // a cursor row taller than the room still starts the view
}

void scrollBar(Painter& painter, const Box& track, size_t first, size_t shown, size_t total, Argb trackColor,
               Argb thumbColor) {
  painter.rect(track, trackColor, trackColor);
  int height = track.height();
  // `total` must not be zero. A track of 100 with 5 of 20 rows from row 5 puts the thumb at
  // offsets 25 to 49.
  int top = track.y1 + int(int64_t(height) * int64_t(first) / int64_t(total));
  int bottom = track.y1 + int(int64_t(height) * int64_t(first + shown) / int64_t(total)) - 1;
  painter.rect({track.x1, top, track.x2, std::max(top, bottom)}, thumbColor, thumbColor);
}

}  // namespace fw::display

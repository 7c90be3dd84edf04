// Pieces the firmware's screens share: sizes that follow the display, labels, the soft-key bar
// and popup lists.
#pragma once
#include <cmath>
#include <vector>

#include "firmware/display/display.h"

namespace fw::display {

// Sizes are designed for a 240-pixel short side and scaled to the display.
struct Scale {
  explicit Scale(const Framebuffer& fb) : factor(std::min(fb.width(), fb.height()) / 240.0f) {}
  int operator()(float designPixels) const { return std::max(1, int(std::lround(designPixels * factor))); }
  FontSpec font(float designPixels, FontSpec::Style style = FontSpec::Regular) const {
    return {FontSpec::Sans, style, (*this)(designPixels)};
  }
  float factor;
};

namespace palette {
constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kInk = 0xFF1C2026;         // text on light panels
constexpr Argb kInkMuted = 0xFF6B7480;
constexpr Argb kAccentTop = 0xFF4A97E4;   // highlight bars and title bars
constexpr Argb kAccentBottom = 0xFF2463AE;
constexpr Argb kPanelTop = 0xFFFFFFFF;
constexpr Argb kPanelBottom = 0xFFEEF1F5;
constexpr Argb kPanelBorder = 0xFF9AA4B2;
constexpr Argb kShadow = 0x90000000;
constexpr Argb kDim = 0x8C000000;         // laid over a screen under a modal popup
}  // namespace palette

// One line of text centred vertically in a band, placed across it by the justification.
void bandLabel(Painter& painter, Fonts& fonts, const Glyphs& text, const FontSpec& font, const Box& band, int justify,
               Argb color);

// The largest size up to `font.pixels` at which the line fits in `width`.
FontSpec fitted(Fonts& fonts, FontSpec font, const Glyphs& line, int width);

// The bar along the bottom of the screen with the soft-key labels; returns its top row.
int softKeyBar(Framebuffer& fb, Fonts& fonts, const Glyphs& left, const Glyphs& middle, const Glyphs& right);

// A popup list over the screen: a rounded panel with the cursor's row highlighted, scrolled to
// keep it shown. `anchor` is the area it may take; it is placed at the anchor's bottom left
// when `atBottom`, centred otherwise.
void popupList(Framebuffer& fb, Fonts& fonts, const std::vector<Glyphs>& items, int cursor, const Box& anchor,
               bool atBottom);

// A thin scroll bar: where `shown` rows from `first` sit among `total`.
void scrollBar(Painter& painter, const Box& track, size_t first, size_t shown, size_t total, Argb trackColor,
               Argb thumbColor);

// First item to show so that the cursor's row ends inside `room`, given each row's height.
size_t firstShown(const std::vector<int>& heights, size_t cursor, int room);

}  // namespace fw::display

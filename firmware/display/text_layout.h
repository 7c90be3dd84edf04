// Walking a line of text codes: pen positions of glyphs and icons.
#pragma once
#include <span>
#include <type_traits>

#include "firmware/display/fonts_impl.h"

namespace fw::display {

// Calls place(code, penX, glyph) for each code of one line that takes room (glyph is null for an
// icon; code is the line's own element) and returns the line's width. Control characters take
// no room; icons are as tall as the line. A place that answers false ends the walk there, and
// the pen before that code is answered.
template <class Place>
int walkLine(Fonts::Impl::Sized& sized, std::span<const uint32_t> line, Place&& place) {
  auto goOn = [&](const uint32_t& code, int pen, const GlyphBitmap* glyph) {
    if constexpr (std::is_same_v<decltype(place(code, pen, glyph)), bool>) return place(code, pen, glyph);
    else return place(code, pen, glyph), true;
  };
  int pen = 0;
  const GlyphBitmap* previous = nullptr;
  for (const uint32_t& code : line) {
    if (isIconCode(code)) {
      if (iconNumberOf(code) == kIconNone) continue;  // no room, and kerning runs on across it
      if (!goOn(code, pen, nullptr)) return pen;
      pen += iconWidth(iconNumberOf(code), sized.metrics.lineHeight);
      previous = nullptr;
      continue;
    }
    if (code < 0x20 || code == 0x7F) continue;
    const GlyphBitmap& glyph = sized.glyph(code);
    if (previous) pen += sized.kern(*previous, glyph);
    if (!goOn(code, pen, &glyph)) return pen;
    pen += glyph.advance;
    previous = &glyph;
  }
  return pen;
}

}  // namespace fw::display

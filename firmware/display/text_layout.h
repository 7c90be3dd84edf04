// Walking a line of text codes: pen positions of glyphs and icons.
#pragma once
#include <span>

#include "firmware/display/fonts_impl.h"

namespace fw::display {

// Calls place(code, penX, glyph) for each code of one line that takes room (glyph is null for an
// icon) and returns the line's width. Control characters take no room; icons are as tall as
// the line.
template <class Place>
int walkLine(Fonts::Impl::Sized& sized, std::span<const uint32_t> line, Place&& place) {
  int pen = 0;
  const GlyphBitmap* previous = nullptr;
  for (uint32_t code : line) {
    if (isIconCode(code)) {
      if (iconNumberOf(code) == kIconNone) continue;  // no room, and kerning runs on across it
      place(code, pen, nullptr);
      pen += iconWidth(iconNumberOf(code), sized.metrics.lineHeight);
      previous = nullptr;
      continue;
    }
    if (code < 0x20 || code == 0x7F) continue;
    const GlyphBitmap& glyph = sized.glyph(code);
    if (previous) pen += sized.kern(*previous, glyph);
    place(code, pen, &glyph);
    pen += glyph.advance;
    previous = &glyph;
  }
  return pen;
}

}  // namespace fw::display

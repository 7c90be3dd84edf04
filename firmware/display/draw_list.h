// What a draw method drew, in order: gradients and texts. Kept from one frame to the next, so a
// frame that differs from the one on the screen in a few places paints only those again.
#pragma once
#include <optional>
#include <vector>

#include "firmware/display/display.h"

namespace fw::display {

class DrawList {
 public:
  // Empties the list; the storage of its entries stays for the next frame's.
  void clear() { count_ = 0; }
  void rect(const Box& box, Argb top, Argb bottom);
  // A text entry; the caller puts the text's codes in the glyphs it answers.
  Glyphs& text(const FontSpec& font, int justify, const Box& box, Argb color);

  // Paints the list on a black screen. Given `shown`, the list whose picture fb holds now, it
  // paints again only the pixels that the entries where the two lists differ may change: the
  // others come out the same either way. The picture is the same to the bit as a full paint.
  void paint(Framebuffer& fb, Fonts& fonts, DrawList* shown);

 private:
  struct Entry {
    enum Kind : uint8_t { kRect, kText } kind = kRect;
    Box box{};
    Argb top = 0, bottom = 0;  // a text's colour is `top`
    FontSpec font{};
    int justify = 0;
    Glyphs glyphs;
    std::optional<Box> bounds;  // the pixels it may change, once worked out
    bool placedAs(const Entry& other) const;  // all but the glyphs the same
  };
  Entry& next();
  const Box& boundsOf(Entry& entry, Painter& painter);
  // Black, then every entry that reaches into the area, changing only the area's pixels.
  void paintWithin(Painter& painter, Framebuffer& fb, const Box& area);

  std::vector<Entry> entries_;
  size_t count_ = 0;
  std::vector<int> changedFrom_, changedTo_;  // per row, the columns to paint again
  std::vector<Box> changes_;                  // where a text differs from the one before it
};

}  // namespace fw::display

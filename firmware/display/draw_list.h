// What a draw method drew, in order: gradients and texts. Kept from one frame to the next, so a
// frame that differs from the one on the screen in a few places paints only those again.
#pragma once
#include <optional>
#include <span>
#include <vector>

#include "firmware/display/display.h"

namespace fw::display {

class DrawList {
 public:
  // What one list keeps at most: a draw method that draws more is painted as it draws.
  static constexpr size_t kMaxEntries = 1024, kMaxGlyphs = size_t(1) << 16;

  // Empties the list; the storage of its entries stays for the next frame's, but for the texts
  // far longer than a screen shows.
  void clear();
  // Each adds an entry and answers true, or answers false when the list has no room for it.
  bool rect(const Box& box, Argb top, Argb bottom);
  bool text(const FontSpec& font, int justify, const Box& box, Argb color, std::span<const uint32_t> glyphs);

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
  size_t count_ = 0, glyphs_ = 0;  // entries and text codes in this frame's list
  std::vector<int> changedFrom_, changedTo_;  // per row, the columns to paint again
  std::vector<Box> changes_;                  // where a text differs from the one before it
};

}  // namespace fw::display

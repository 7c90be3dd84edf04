// The screen in a saved phone: what it shows and what decides its next repaint.
#include "firmware/gui/screen.h"

namespace fw {

// Writes the fields in the order load reads them. lastLook_ goes along so that the first
// endOfInput after a load compares with the picture that was saved and repaints only on a
// difference or a pending invalidate.
void Screen::save(StateWriter& out) const {
  out.begin("scrn");
  out.words(fb_.pixels());
  out.u32(font_);
  out.count(drawnCount_);
  for (const DrawnText& text : drawn()) {
    out.i32(text.module);
    out.units(text.units);
    out.words(text.icons);
    out.boolean(text.iconLine);
    out.u32(text.font);
    out.i32(text.box.x1);
    out.i32(text.box.y1);
    out.i32(text.box.x2);
    out.i32(text.box.y2);
    out.i32(text.justify);
    out.u32(text.color);
  }
  out.text(lastLook_);
  out.boolean(dirty_);
  out.boolean(touched_);
  out.i32(lastBacklight_);
  out.u64(changes_);
  out.u64(repaints_);
  out.end();
}

void Screen::load(StateReader& in) {
  in.begin("scrn");
  std::vector<display::Argb> pixels = in.words();
  // fb_ keeps its own width and height, so a different number of pixels would not fit them.
  if (pixels.size() != fb_.pixels().size()) in.fail("the screen is not this phone's size");
  uint32_t font = in.u32();
  size_t count = in.count(45);
  if (count > kMaxDrawnTexts) in.fail("the screen holds too many drawn texts");
  std::vector<DrawnText> drawn(count);
  for (DrawnText& text : drawn) {
    text.module = in.i32();
    text.units = in.units();
    text.icons = in.words();
    text.iconLine = in.boolean();
    text.font = in.u32();
    // A braced list is evaluated from left to right, which gives x1, y1, x2, y2 as saved.
    text.box = {in.i32(), in.i32(), in.i32(), in.i32()};
    text.justify = in.i32();
    text.color = in.u32();
  }
  std::string lastLook = in.text();
  bool dirty = in.boolean(), touched = in.boolean();
  int lastBacklight = in.i32();
  uint64_t changes = in.u64(), repaints = in.u64();
  in.end();
  // Members change only from here on, once the whole section has been read.
  fb_.pixels() = std::move(pixels);
  font_ = font;
  drawn_ = std::move(drawn);
  drawnCount_ = count;
  lastLook_ = std::move(lastLook);
  dirty_ = dirty;
  touched_ = touched;
  lastBacklight_ = lastBacklight;
  changes_ = changes;
  repaints_ = repaints;
  // Neither list describes the loaded pixels, so both are emptied and shownValid_ has to be false.
  drawing_.clear();
  shownDrawing_.clear();
  recording_ = shownValid_ = painting_ = false;
}

}  // namespace fw

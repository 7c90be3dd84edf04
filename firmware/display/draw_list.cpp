/*
 * Holds a screen as a list of rectangles and texts, and repaints only what differs from the list
 * shown before. paint() compares the two lists entry by entry, collects a span of changed columns
 * for each row, and joins equal neighbouring rows into areas. paintWithin() then redraws each area
 * from black, with the entries in list order, so later ones lie over earlier ones.
 */
#include "firmware/display/draw_list.h"

#include <climits>

#include "firmware/display/blend.h"

namespace fw::display {
namespace {

constexpr Argb kBlack = 0xFF000000;
constexpr bool opaque(Argb color) { return color >> 24 == 0xFF; }

// Fills the area black but for the part `keep`, which the caller covers itself.
void clearAround(Framebuffer& fb, const Box& area, const Box& keep) {
  for (int y = area.y1; y <= area.y2; ++y) {
    Argb* row = fb.pixels().data() + ptrdiff_t(y) * fb.width();
    if (keep.empty() || y < keep.y1 || y > keep.y2) {
      fillRow(row + area.x1, area.width(), kBlack);
    } else {
      fillRow(row + area.x1, keep.x1 - area.x1, kBlack);
      fillRow(row + keep.x2 + 1, area.x2 - keep.x2, kBlack);
    }
  }
}

}  // namespace

// Leaves out the glyphs, which paint() compares separately to repaint just part of a text.
bool DrawList::Entry::placedAs(const Entry& other) const {
  return kind == other.kind && box == other.box && top == other.top && bottom == other.bottom && font == other.font &&
         justify == other.justify;
}

// Entries and their glyph buffers stay allocated for the next list; only buffers above 256 glyphs
// are given back.
void DrawList::clear() {
  constexpr size_t kKeptGlyphs = 256;
  for (size_t i = 0; i < count_; ++i)
    if (entries_[i].glyphs.capacity() > kKeptGlyphs) Glyphs().swap(entries_[i].glyphs);
  count_ = glyphs_ = 0;
}

DrawList::Entry& DrawList::next() {
  if (count_ == entries_.size()) entries_.emplace_back();
  Entry& entry = entries_[count_++];
  // A reused entry still has the bounds of its former content, which must not be taken for the new
  // ones.
  entry.bounds.reset();
  return entry;
}

bool DrawList::rect(const Box& box, Argb top, Argb bottom) {
  if (count_ == kMaxEntries) return false;
  Entry& entry = next();
  entry.kind = Entry::kRect;
  entry.box = box;
  entry.top = top;
  entry.bottom = bottom;
  entry.glyphs.clear();
  return true;
}

bool DrawList::text(const FontSpec& font, int justify, const Box& box, Argb color, std::span<const uint32_t> glyphs) {
  // glyphs_ never exceeds the limit, so the subtraction cannot wrap, as adding a huge size could.
  if (count_ == kMaxEntries || glyphs.size() > kMaxGlyphs - glyphs_) return false;
  Entry& entry = next();
  entry.kind = Entry::kText;
  entry.box = box;
  entry.top = entry.bottom = color;
  entry.font = font;
  entry.justify = justify;
  entry.glyphs.assign(glyphs.begin(), glyphs.end());
  glyphs_ += glyphs.size();
  return true;
}

const Box& DrawList::boundsOf(Entry& entry, Painter& painter) {
  if (!entry.bounds) {
    entry.bounds = entry.kind == Entry::kRect
                       ? intersection(normalized(entry.box), painter.screen())
                       : painter.textBounds(entry.glyphs, entry.font, entry.justify, entry.box, entry.top);
  }
  return *entry.bounds;
}

// `shown` must be the list whose picture fb holds now; without it the whole screen is painted.
void DrawList::paint(Framebuffer& fb, Fonts& fonts, DrawList* shown) {
  Painter painter(fb, fonts);
  if (!shown) return paintWithin(painter, fb, painter.screen());

  // An unchanged row has its start beyond its end, which the loop over the rows skips.
  changedFrom_.assign(size_t(fb.height()), INT_MAX);
  changedTo_.assign(size_t(fb.height()), INT_MIN);
  auto mark = [&](const Box& box) {
    if (box.empty()) return;
    for (int y = box.y1; y <= box.y2; ++y) {
      // A row keeps one span: marks at 5..9 and 30..40 give 5..40, and the columns between are
      // redrawn as they were.
      changedFrom_[size_t(y)] = std::min(changedFrom_[size_t(y)], box.x1);
      changedTo_[size_t(y)] = std::max(changedTo_[size_t(y)], box.x2);
    }
  };
  // Entries are matched by position, so one inserted early makes the later ones differ too.
  for (size_t i = 0; i < std::max(count_, shown->count_); ++i) {
    Entry* now = i < count_ ? &entries_[i] : nullptr;
    Entry* before = i < shown->count_ ? &shown->entries_[i] : nullptr;
    if (now && before && now->placedAs(*before)) {
      if (now->glyphs == before->glyphs) {
        if (!now->bounds) now->bounds = before->bounds;
        continue;
      }
      // The same text box with other codes: only the glyphs that differ change pixels.
      changes_.clear();
      painter.textChanges(before->glyphs, now->glyphs, now->font, now->justify, now->box, now->top, changes_);
      for (const Box& box : changes_) mark(box);
      continue;
    }
    if (now) mark(boundsOf(*now, painter));
    // The old place needs painting as well, or the former entry would stay visible there.
    if (before) mark(boundsOf(*before, painter));
  }
  // Rows whose changed columns are the same make one area; the areas never overlap.
  for (int y = 0; y < fb.height();) {
    int from = changedFrom_[size_t(y)], to = changedTo_[size_t(y)], last = y;
    while (last + 1 < fb.height() && changedFrom_[size_t(last) + 1] == from && changedTo_[size_t(last) + 1] == to) ++last;
    if (from <= to) paintWithin(painter, fb, {from, y, to, last});
    y = last + 1;
  }
}

void DrawList::paintWithin(Painter& painter, Framebuffer& fb, const Box& area) {
  // The first entry to reach into the area paints all its pixels there first: when it is an
  // opaque fill, they need no black before it.
  Box keep{0, 0, -1, -1};
  for (size_t i = 0; i < count_; ++i) {
    Box reach = intersection(boundsOf(entries_[i], painter), area);
    if (reach.empty()) continue;
    if (entries_[i].kind == Entry::kRect && opaque(entries_[i].top) && opaque(entries_[i].bottom)) keep = reach;
    // Stops at the first entry that reaches the area, whatever it is: a text or translucent fill
    // needs black beneath it, even if an opaque fill follows.
    break;
  }
  clearAround(fb, area, keep);
  for (size_t i = 0; i < count_; ++i) {
    Entry& entry = entries_[i];
    if (intersection(boundsOf(entry, painter), area).empty()) continue;
    if (entry.kind == Entry::kRect) painter.rect(entry.box, entry.top, entry.bottom, area);
    else painter.text(entry.glyphs, entry.font, entry.justify, entry.box, entry.top, area);
  }
}

}  // namespace fw::display

// DrawText: lines inside a box, justified, clipped to the box and the screen.
#include <algorithm>

#include "firmware/display/blend.h"
#include "firmware/display/text_layout.h"

namespace fw::display {
namespace {

// The result is empty, with x1 > x2 or y1 > y2, when the box lies off the screen; callers test for
// that before walking the text.
Box clipOf(const Box& box, const Framebuffer& fb) {
  return {std::max(box.x1, 0), std::max(box.y1, 0), std::min(box.x2, fb.width() - 1), std::min(box.y2, fb.height() - 1)};
}

// A coverage mask (glyph or icon) placed on the screen. Positions are 64-bit: applets hand in
// any 32-bit box, and pen positions may run past the ends of that range.
struct Placed {
  // The coverage and runs are borrowed, so their owner must outlive this value.
  const uint8_t* coverage;
  const std::vector<MaskRun>& runs;
  int width, height;
  int64_t x, y;
};

// The mask at its place in the colour, inside the clip, drawn by its runs.
__attribute__((target_clones("avx2", "default"))) void drawMask(Framebuffer& fb, const Box& clip, const Placed& mask, Argb color) {
  // The clip in the mask's own coordinates, as half-open ranges; the + 1 is there because clip.x2
  // is inclusive. A mask 8 wide at x = -3 on a clip from 0 to 99 draws columns 3 up to 8.
  int64_t fromX = std::max<int64_t>(clip.x1 - mask.x, 0), toX = std::min<int64_t>(clip.x2 - mask.x + 1, mask.width);
  int64_t fromY = std::max<int64_t>(clip.y1 - mask.y, 0), toY = std::min<int64_t>(clip.y2 - mask.y + 1, mask.height);
  if (fromX >= toX || fromY >= toY) return;
  uint32_t opacity = channel(color, 24);
  Argb solid = color | 0xFF000000;
  for (const MaskRun& run : mask.runs) {
    if (run.row < fromY) continue;
    if (run.row >= toY) break;  // runs come in row order
    int64_t from = std::max<int64_t>(run.start, fromX), to = std::min<int64_t>(run.start + run.length, toX);
    if (from >= to) continue;
    Argb* target = fb.pixels().data() + (mask.y + run.row) * fb.width() + (mask.x + from);
    int count = int(to - from);
    // Blending no coverage leaves a pixel as it is: a run widened to whole groups of four,
    // within the mask and the clip, draws the same.
    if (run.kind == MaskRun::kBlend)
      blendRow(target, mask.coverage + run.row * mask.width + from, int(std::min<int64_t>((count + 3) & ~3, toX - from)),
               color);
    else if (opacity == 255) fillRow(target, count, solid);
    else blendRow(target, count, color, opacity);
  }
}

int64_t lineStart(int justify, const Box& box, int lineWidth) {
  switch (justify) {
    case kRight: return int64_t(box.x2) + 1 - lineWidth;
    case kCentre: return box.x1 + (int64_t(box.x2) - box.x1 + 1 - lineWidth) / 2;
    default: return box.x1;
  }
}

// Calls each(mask) for every glyph and icon of the lines of the text that reach into the clip
// (the box on the screen), in drawing order.
template <class Each>
void forEachMask(Fonts::Impl& fonts, const Glyphs& text, const FontSpec& font, int justify, const Box& box,
                 const Box& clip, Each&& each) {
  Fonts::Impl::Sized& sized = fonts.sized(font);
  const int lineHeight = sized.metrics.lineHeight;
  std::span<const uint32_t> rest(text);
  // Lines start from the box's top, not the clip's, so cutting the box at the screen's edge
  // doesn't move them. A line wholly above the clip is not laid out, but its text is still
  // consumed.
  for (int top = box.y1; top <= clip.y2; top += lineHeight) {
    auto end = std::find(rest.begin(), rest.end(), 0x0Au);
    std::span<const uint32_t> line(rest.begin(), end);
    if (top + lineHeight > clip.y1) {
      // The line is walked twice: the first walk places nothing and only measures, since
      // justification needs the width before the first glyph has a position.
      int64_t left = lineStart(justify, box, walkLine(sized, line, [](uint32_t, int, const GlyphBitmap*) {}));
      int baseline = top + sized.metrics.ascent;
      walkLine(sized, line, [&](uint32_t code, int pen, const GlyphBitmap* glyph) {
        if (glyph) {
          // The glyph's top is subtracted because it counts upwards from the baseline.
          each(Placed{glyph->coverage.data(), glyph->runs, glyph->width, glyph->height, left + pen + glyph->left,
                      int64_t(baseline) - glyph->top});
          return;
        }
        // Icons ignore the baseline: they start at the line's top and are requested at the line's
        // height, the same height walkLine uses for their advance.
        const IconMask& icon = fonts.icon(iconNumberOf(code), lineHeight);
        each(Placed{icon.coverage.data(), icon.runs, icon.width, icon.height, left + pen, top});
      });
    }
    // The last line has no line feed after it, so stepping to end + 1 would pass the end of the
    // text.
    if (end == rest.end()) break;
    rest = std::span<const uint32_t>(end + 1, rest.end());
  }
}

}  // namespace

void Painter::text(const Glyphs& text, const FontSpec& font, int justify, const Box& box, Argb color) {
  this->text(text, font, justify, box, color, screen());
}

void Painter::text(const Glyphs& text, const FontSpec& font, int justify, const Box& box, Argb color,
                   const Box& within) {
  Box clip = clipOf(box, fb_);
  // Layout uses the box and its clip alone; `within` limits just the pixels written. A partial
  // repaint therefore puts each glyph where a full one would.
  Box pixels = intersection(clip, within);
  if (clip.empty() || pixels.empty() || channel(color, 24) == 0) return;
  forEachMask(*fonts_.impl_, text, font, justify, box, clip, [&](const Placed& mask) { drawMask(fb_, pixels, mask, color); });
}

Box Painter::textBounds(const Glyphs& text, const FontSpec& font, int justify, const Box& box, Argb color) {
  Box clip = clipOf(box, fb_);
  Box bounds{0, 0, -1, -1};
  if (clip.empty() || channel(color, 24) == 0) return bounds;
  // The limits start inverted, so if no mask is seen x1 stays above x2 and the empty box is
  // returned.
  int64_t x1 = INT64_MAX, y1 = INT64_MAX, x2 = INT64_MIN, y2 = INT64_MIN;
  forEachMask(*fonts_.impl_, text, font, justify, box, clip, [&](const Placed& mask) {
    // A mask without runs, such as a blank glyph, changes no pixel and must not widen the bounds.
    if (mask.runs.empty()) return;
    x1 = std::min(x1, mask.x);
    y1 = std::min(y1, mask.y);
    x2 = std::max(x2, mask.x + mask.width - 1);
    y2 = std::max(y2, mask.y + mask.height - 1);
  });
  if (x1 > x2) return bounds;
  // Clamping to the clip happens in 64 bits, before the cast, so far-off positions don't wrap when
  // narrowed to int.
  bounds = {int(std::max<int64_t>(x1, clip.x1)), int(std::max<int64_t>(y1, clip.y1)), int(std::min<int64_t>(x2, clip.x2)),
            int(std::min<int64_t>(y2, clip.y2))};
  return bounds.empty() ? Box{0, 0, -1, -1} : bounds;
}

void Painter::textChanges(const Glyphs& before, const Glyphs& after, const FontSpec& font, int justify, const Box& box,
                          Argb color, std::vector<Box>& changed) {
  Box clip = clipOf(box, fb_);
  if (clip.empty() || channel(color, 24) == 0) return;
  // Marks compare the coverage pointer, not its bytes: equal marks mean the same buffer at the
  // same place and size.
  struct Mark {
    const uint8_t* coverage;
    int64_t x, y;
    int width, height;
    bool operator==(const Mark&) const = default;
  };
  // Kept per thread so their storage is reused between calls; each call clears them before
  // filling.
  thread_local std::vector<Mark> was, is;
  for (auto [text, marks] : {std::pair{&before, &was}, std::pair{&after, &is}}) {
    marks->clear();
    forEachMask(*fonts_.impl_, *text, font, justify, box, clip, [&, marks = marks](const Placed& mask) {
      if (!mask.runs.empty()) marks->push_back({mask.coverage, mask.x, mask.y, mask.width, mask.height});
    });
  }
  auto add = [&](const Mark& mark) {
    Box reach{int(std::max<int64_t>(mark.x, clip.x1)), int(std::max<int64_t>(mark.y, clip.y1)),
              int(std::min<int64_t>(mark.x + mark.width - 1, clip.x2)), int(std::min<int64_t>(mark.y + mark.height - 1, clip.y2))};
    if (!reach.empty()) changed.push_back(reach);
  };
  // Marks are paired by index, so an inserted character that shifts the rest reports the old and
  // new place of each later glyph. Changing only the last of three equally placed glyphs adds at
  // most two boxes. Boxes are appended; `changed` is not cleared.
  for (size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
    if (i < was.size() && i < is.size() && was[i] == is[i]) continue;
    if (i < was.size()) add(was[i]);
    if (i < is.size()) add(is[i]);
  }
}

// The position is the icon's top left corner, and only the screen clips it.
void Painter::icon(uint32_t iconNumber, int x, int y, int height, Argb color) {
  if (height < 1 || height > kMaxIconHeight || channel(color, 24) == 0) return;
  const IconMask& icon = fonts_.impl_->icon(iconNumber, height);
  Box clip = screen();
  drawMask(fb_, clip, Placed{icon.coverage.data(), icon.runs, icon.width, icon.height, x, y}, color);
}

}  // namespace fw::display

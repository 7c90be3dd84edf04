// DrawText: lines inside a box, justified, clipped to the box and the screen.
#include <algorithm>

#include "firmware/display/blend.h"
#include "firmware/display/text_layout.h"

namespace fw::display {
namespace {

struct Clip {
  int x1, y1, x2, y2;
  bool empty() const { return x2 < x1 || y2 < y1; }
};

Clip clipOf(const Box& box, const Framebuffer& fb) {
  return {std::max(box.x1, 0), std::max(box.y1, 0), std::min(box.x2, fb.width() - 1), std::min(box.y2, fb.height() - 1)};
}

// A coverage mask (glyph or icon) at x, y in the colour, inside the clip, drawn by its runs.
// Positions are 64-bit: applets hand in any 32-bit box, and pen positions may run past the ends
// of that range.
void drawMask(Framebuffer& fb, const Clip& clip, const uint8_t* mask, const std::vector<MaskRun>& runs, int width,
              int height, int64_t x, int64_t y, Argb color) {
  int64_t fromX = std::max<int64_t>(clip.x1 - x, 0), toX = std::min<int64_t>(clip.x2 - x + 1, width);
  int64_t fromY = std::max<int64_t>(clip.y1 - y, 0), toY = std::min<int64_t>(clip.y2 - y + 1, height);
  if (fromX >= toX || fromY >= toY) return;
  uint32_t opacity = channel(color, 24);
  Argb solid = color | 0xFF000000;
  for (const MaskRun& run : runs) {
    if (run.row < fromY || run.row >= toY) continue;
    int64_t from = std::max<int64_t>(run.start, fromX), to = std::min<int64_t>(run.start + run.length, toX);
    if (from >= to) continue;
    Argb* target = fb.pixels().data() + (y + run.row) * fb.width() + (x + from);
    int count = int(to - from);
    // Blending no coverage leaves a pixel as it is: a run widened to whole groups of four,
    // within the mask and the clip, draws the same.
    if (run.kind == MaskRun::kBlend)
      blendRow(target, mask + run.row * width + from, int(std::min<int64_t>((count + 3) & ~3, toX - from)), color);
    else if (opacity == 255) std::fill_n(target, count, solid);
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

}  // namespace

void Painter::text(const Glyphs& text, const FontSpec& font, int justify, const Box& box, Argb color) {
  Clip clip = clipOf(box, fb_);
  if (clip.empty() || channel(color, 24) == 0) return;
  Fonts::Impl::Sized& sized = fonts_.impl_->sized(font);
  const int lineHeight = sized.metrics.lineHeight;
  std::span<const uint32_t> rest(text);
  for (int top = box.y1; top <= clip.y2; top += lineHeight) {
    auto end = std::find(rest.begin(), rest.end(), 0x0Au);
    std::span<const uint32_t> line(rest.begin(), end);
    if (top + lineHeight > clip.y1) {
      int64_t left = lineStart(justify, box, walkLine(sized, line, [](uint32_t, int, const GlyphBitmap*) {}));
      int baseline = top + sized.metrics.ascent;
      walkLine(sized, line, [&](uint32_t code, int pen, const GlyphBitmap* glyph) {
        if (glyph) {
          drawMask(fb_, clip, glyph->coverage.data(), glyph->runs, glyph->width, glyph->height, left + pen + glyph->left,
                   baseline - glyph->top, color);
          return;
        }
        const IconMask& icon = fonts_.impl_->icon(iconNumberOf(code), lineHeight);
        drawMask(fb_, clip, icon.coverage.data(), icon.runs, icon.width, icon.height, left + pen, top, color);
      });
    }
    if (end == rest.end()) break;
    rest = std::span<const uint32_t>(end + 1, rest.end());
  }
}

void Painter::icon(uint32_t iconNumber, int x, int y, int height, Argb color) {
  if (height < 1 || height > kMaxIconHeight || channel(color, 24) == 0) return;
  const IconMask& icon = fonts_.impl_->icon(iconNumber, height);
  Clip clip = clipOf({0, 0, fb_.width() - 1, fb_.height() - 1}, fb_);
  drawMask(fb_, clip, icon.coverage.data(), icon.runs, icon.width, icon.height, x, y, color);
}

}  // namespace fw::display

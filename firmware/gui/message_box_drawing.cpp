// Message boxes: a rounded panel over the screen with header, icon or picture, and body text.
#include <algorithm>

#include "firmware/gui/message_box_drawing.h"
#include "firmware/display/shapes.h"
#include "firmware/display/widgets.h"

namespace fw::display {
namespace {

constexpr uint32_t kWarningIcon = 0x08, kErrorIcon = 0x16, kDoneIcon = 0x17;

Argb iconColor(uint32_t icon) {
  switch (icon) {
    case kWarningIcon: return 0xFFE09A00;
    case kErrorIcon: return 0xFFD93A2F;
    case kDoneIcon: return 0xFF2E9D4F;
    default: return 0xFF2F7FD8;
  }
}

// Where a line that does not fit ends: before the last space, not at the line's start, among the
// codes that fit (fit of them); without one, after the codes that fit (at least one). Earlier
// layouts tried the break points from the end of the paragraph back, each time passing over a
// space directly before the point just rejected; a space right at the fitting edge is passed over
// the same way when the point after it was one of those tried (the paragraph's end, or a space of
// the same run of spaces at an even distance from the run's first point tried).
size_t lineEnd(std::span<const uint32_t> rest, size_t fit) {
  size_t limit = fit;
  if (rest[fit] == 0x20u && fit > 0) {
    size_t after = fit + 1, n = rest.size();
    bool tried = after == n;
    if (!tried && rest[after] == 0x20u) {
      size_t last = after;
      while (last + 1 < n && rest[last + 1] == 0x20u) ++last;
      size_t first = last + 1 == n ? last - 1 : last;  // the run's first point tried
      tried = first >= after && (first - after) % 2 == 0;
    }
    if (tried) limit = fit - 1;
  }
  for (size_t space = limit; space > 0; --space)
    if (rest[space] == 0x20u) return space;
  return std::max<size_t>(fit, 1);
}

// The body's lines: broken at 0x0A, and where a line is wider than the panel, at the last space
// that fits (a word wider than the panel is cut between characters); the spaces at a break are
// dropped. Each code is measured once, however long the text.
std::vector<Glyphs> wrapLines(Fonts& fonts, const FontSpec& font, const Glyphs& text, int width) {
  std::vector<Glyphs> lines;
  std::span<const uint32_t> all(text);
  size_t start = 0;
  while (true) {
    size_t end = size_t(std::find(all.begin() + ptrdiff_t(start), all.end(), 0x0Au) - all.begin());
    std::span<const uint32_t> paragraph = all.subspan(start, end - start);
    size_t at = 0;
    do {
      std::span<const uint32_t> rest = paragraph.subspan(at);
      size_t length = fonts.fittingCodes(font, rest, width);
      if (length < rest.size()) length = lineEnd(rest, length);
      lines.emplace_back(rest.begin(), rest.begin() + ptrdiff_t(length));
      at += length;
      while (at < paragraph.size() && paragraph[at] == 0x20u) ++at;
    } while (at < paragraph.size());
    if (end == all.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

void drawMessageBox(Framebuffer& fb, Fonts& fonts, const MessageBoxView& box) {
  Scale scale(fb);
  Painter painter(fb, fonts);
  int margin = scale(12), pad = scale(12), gap = scale(8);
  int maxWidth = fb.width() - 2 * margin, innerMax = maxWidth - 2 * pad;
  FontSpec bodyFont = scale.font(16), headerFont = scale.font(16, FontSpec::Bold);
  int bodyLine = fonts.lineHeight(bodyFont), headerLine = fonts.lineHeight(headerFont);

  std::vector<Glyphs> lines = wrapLines(fonts, bodyFont, box.body, innerMax);
  int contentWidth = 0;
  for (const Glyphs& line : lines) contentWidth = std::max(contentWidth, fonts.textWidth(bodyFont, line));
  bool hasHeader = !box.header.empty();
  if (hasHeader) contentWidth = std::max(contentWidth, std::min(innerMax, fonts.textWidth(headerFont, box.header)));

  // A picture keeps its own size while it fits in what the text leaves; larger ones are reduced.
  Image picture;
  int iconHeight = 0;
  if (box.picture && box.picture->width > 0 && box.picture->height > 0) {
    int textHeight = (hasHeader ? headerLine + 2 * gap : 0) + int(lines.size()) * bodyLine;
    // With a height of 220, margins and pads of 12, a gap of 8, no header and 2 lines of 20, room
    // is 220 - 24 - 24 - 8 - 40 = 124. A long text would leave little or nothing, so a quarter of
    // the height, here 55, is the least.
    int room = std::max(fb.height() - 2 * margin - 2 * pad - gap - textHeight, fb.height() / 4);
    bool fits = box.picture->width <= innerMax && box.picture->height <= room;
    picture = fits ? *box.picture : scaleToFit(*box.picture, innerMax, room);
    contentWidth = std::max(contentWidth, picture.width);
  } else if (box.icon != kIconNone) {
    iconHeight = scale(36);
    contentWidth = std::max(contentWidth, iconWidth(box.icon, iconHeight));
  }
  int visualHeight = picture.height > 0 ? picture.height : iconHeight;

  // At least 62% of the screen's width, so short texts do not give a tiny box: on 176 pixels that
  // is 176 * 62 / 100 = 109.
  int width = std::clamp(contentWidth + 2 * pad, fb.width() * 62 / 100, maxWidth);
  // These terms must match the steps cursor takes below: the header's two gaps lie above and below
  // its line, and a box without picture or icon gets no gap for one.
  int height = pad + (hasHeader ? headerLine + 2 * gap : 0) + (visualHeight > 0 ? visualHeight + gap : 0) +
               int(lines.size()) * bodyLine + pad;
  height = std::min(height, fb.height() - 2 * margin);
  int x = (fb.width() - width) / 2, y = (fb.height() - height) / 2;
  Box panel{x, y, x + width - 1, y + height - 1};
  float radius = float(scale(12));
  dropShadow(fb, panel, radius, float(scale(10)), palette::kShadow);
  fillRounded(fb, panel, radius, palette::kPanelTop, palette::kPanelBottom);
  strokeRounded(fb, panel, radius, 1.0f, palette::kPanelBorder);

  Box inner{panel.x1 + pad, panel.y1 + pad, panel.x2 - pad, panel.y2 - pad};
  int cursor = inner.y1;
  if (hasHeader) {
    painter.text(box.header, headerFont, kCentre, {inner.x1, cursor, inner.x2, inner.y2}, palette::kInk);
    cursor += headerLine + gap;
    painter.rect({inner.x1, cursor - 1, inner.x2, cursor - 1}, 0x30000000, 0x30000000);
    cursor += gap;
  }
  if (picture.height > 0) {
    painter.image(picture, panel.x1 + (width - picture.width) / 2, cursor);
    cursor += picture.height + gap;
  } else if (iconHeight > 0) {
    painter.icon(box.icon, panel.x1 + (width - iconWidth(box.icon, iconHeight)) / 2, cursor, iconHeight,
                 iconColor(box.icon));
    cursor += iconHeight + gap;
  }
  Glyphs body;
  for (const Glyphs& line : lines) {
    // Testing for the first line as well keeps leading blank lines: for an empty line followed by
    // "A", body is still empty at the second one, yet the break must go in.
    if (!body.empty() || &line != &lines.front()) body.push_back(0x0A);
    body.insert(body.end(), line.begin(), line.end());
  }
  painter.text(body, bodyFont, kCentre, {inner.x1, cursor, inner.x2, inner.y2}, palette::kInk);
}

}  // namespace fw::display

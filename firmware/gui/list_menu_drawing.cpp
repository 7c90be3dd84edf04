// A list menu: title bar, items with the cursor's row highlighted (its second text below it),
// soft keys, and the options popup over it.
#include <algorithm>

#include "firmware/gui/list_menu_drawing.h"
#include "firmware/display/shapes.h"
#include "firmware/display/widgets.h"

namespace fw::display {
namespace {

// An empty text takes no line; otherwise each 0x0A adds one, so a text with one break counts 2,
// even when the break comes last.
int lineCount(const Glyphs& text) {
  if (text.empty()) return 0;
  return 1 + int(std::count(text.begin(), text.end(), 0x0Au));
}

struct Rows {
  FontSpec itemFont, secondFont;
  int rowHeight, secondHeight, pad;
  // Only the cursor's row makes room for its second text: with a rowHeight of 30, a secondHeight
  // of 16 and two lines, it is 62 high.
  int height(const ListItemView& item, bool current) const {
    return rowHeight + (current ? lineCount(item.secondText) * secondHeight : 0);
  }
};

// Returns the bar's height, which is also the first pixel row below it, where the list begins.
int titleBar(Framebuffer& fb, Fonts& fonts, const Scale& scale, const Glyphs& title) {
  Painter painter(fb, fonts);
  int height = scale(30);
  Box bar{0, 0, fb.width() - 1, height - 1};
  painter.rect(bar, palette::kAccentTop, palette::kAccentBottom);
  painter.rect({bar.x1, bar.y2, bar.x2, bar.y2}, 0x40000000, 0x40000000);
  int pad = scale(10);
  FontSpec font = fitted(fonts, scale.font(18, FontSpec::Bold), title, fb.width() - 2 * pad);
  bandLabel(painter, fonts, title, font, {pad, 0, fb.width() - 1 - pad, height - 1}, kCentre, palette::kWhite);
  return height;
}

}  // namespace

void drawListMenu(Framebuffer& fb, Fonts& fonts, const ListMenuView& view) {
  Scale scale(fb);
  Painter painter(fb, fonts);
  painter.rect({0, 0, fb.width() - 1, fb.height() - 1}, 0xFFF7F9FC, 0xFFE3E8EF);
  int top = titleBar(fb, fonts, scale, view.title);
  // Box corners are inclusive, so bottom is the last pixel row above the strip left for the soft
  // keys, and room needs the + 1.
  int bottom = fb.height() - scale(28) - 1;
  int room = bottom - top + 1;

  Rows rows{scale.font(17), scale.font(14), 0, 0, scale(4)};
  // The heights depend on the fonts in rows, so they are filled in after it is made.
  rows.rowHeight = fonts.lineHeight(rows.itemFont) + scale(12);
  rows.secondHeight = fonts.lineHeight(rows.secondFont);

  if (view.items.empty()) {
    bandLabel(painter, fonts, glyphsFromUtf8("Empty"), rows.itemFont, {0, top, fb.width() - 1, bottom}, kCentre,
              palette::kInkMuted);
  } else {
    size_t cursor = size_t(std::clamp(view.cursor, 0, int(view.items.size()) - 1));
    // All heights are needed before drawing: they decide the first row shown and whether a scroll
    // bar takes space on the right.
    std::vector<int> heights;
    for (size_t i = 0; i < view.items.size(); ++i) heights.push_back(rows.height(view.items[i], i == cursor));
    size_t first = firstShown(heights, cursor, room);
    int total = 0;
    for (int height : heights) total += height;
    bool scrolls = total > room;
    int right = fb.width() - 1 - (scrolls ? scale(6) : 0);
    int textPad = scale(10);

    int y = top;
    size_t shown = 0;
    // A row is drawn as long as it starts at or above bottom, and is cut off there; such a row
    // counts in shown too.
    for (size_t i = first; i < view.items.size() && y <= bottom; ++i, ++shown) {
      const ListItemView& item = view.items[i];
      bool current = i == cursor;
      Box row{0, y, right, std::min(y + heights[i] - 1, bottom)};
      Box textArea{row.x1 + textPad, row.y1, row.x2 - textPad, row.y2};
      if (current) {
        // Uses the row's full height, not the cut one, so the rounded bar keeps its shape; the
        // soft keys are painted later, over what reaches below.
        Box bar{row.x1 + rows.pad, row.y1 + rows.pad / 2, row.x2 - rows.pad, y + heights[i] - 1 - rows.pad / 2};
        fillRounded(fb, bar, float(scale(7)), palette::kAccentTop, palette::kAccentBottom);
        bandLabel(painter, fonts, item.text, rows.itemFont, {textArea.x1, row.y1, textArea.x2, row.y1 + rows.rowHeight - 1},
                  kLeft, palette::kWhite);
        Box second{textArea.x1, row.y1 + rows.rowHeight - scale(5), textArea.x2, std::min(bar.y2, bottom)};
        painter.text(item.secondText, rows.secondFont, kLeft, second, 0xFFDCEAFA);
      } else {
        bandLabel(painter, fonts, item.text, rows.itemFont, textArea, kLeft, palette::kInk);
        painter.rect({textPad, row.y2, right - textPad, row.y2}, 0x18000000, 0x18000000);
      }
      y += heights[i];
    }
    if (scrolls) {
      scrollBar(painter, {fb.width() - scale(5), top + scale(3), fb.width() - scale(2), bottom - scale(3)}, first, shown,
                view.items.size(), 0x1A000000, 0x80304050);
    }
  }

  int barTop = softKeyBar(fb, fonts, view.leftSoftKey, view.middleSoftKey, view.rightSoftKey);
  if (!view.optionsMenu.empty()) {
    // Dims the title and the list but not the soft keys; the popup is then placed between the
    // title bar and the keys.
    painter.rect({0, 0, fb.width() - 1, barTop - 1}, palette::kDim, palette::kDim);
    int margin = scale(6);
    Box anchor{margin, top + margin, fb.width() - 1 - margin, barTop - 1 - margin};
    popupList(fb, fonts, view.optionsMenu, view.optionsCursor, anchor, true);
  }
}

}  // namespace fw::display

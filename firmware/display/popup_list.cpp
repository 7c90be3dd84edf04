// Popup lists: the options menu over a list and the power menu.
#include <algorithm>

#include "firmware/display/shapes.h"
#include "firmware/display/widgets.h"

namespace fw::display {
void popupList(Framebuffer& fb, Fonts& fonts, const std::vector<Glyphs>& items, int cursor, const Box& anchor,
               bool atBottom) {
  // An empty list leaves here because both clamps on the item count below need at least one item
  // for a valid range.
  if (items.empty()) return;
  Scale scale(fb);
  Painter painter(fb, fonts);
  FontSpec font = scale.font(17);
  int rowHeight = fonts.lineHeight(font) + scale(12);
  int pad = scale(6), textPad = scale(12);

  int widest = 0;
  for (const Glyphs& item : items) widest = std::max(widest, fonts.textWidth(font, item));
  // The panel follows its widest label but keeps between 55% of the anchor's width and all of it:
  // 110 to 200 pixels in an anchor of 200.
  int width = std::clamp(widest + 2 * (pad + textPad), anchor.width() * 55 / 100, anchor.width());
  // One row stays even in an anchor too low for it. A height of 100 with pad 6 and rows of 30
  // gives 88 / 30 = 2.
  int rows = std::clamp((anchor.height() - 2 * pad) / rowHeight, 1, int(items.size()));
  int height = rows * rowHeight + 2 * pad;

  int x = atBottom ? anchor.x1 : anchor.x1 + (anchor.width() - width) / 2;
  int y = atBottom ? anchor.y2 - height + 1 : anchor.y1 + (anchor.height() - height) / 2;
  Box panel{x, y, x + width - 1, y + height - 1};
  float radius = float(scale(9));
  dropShadow(fb, panel, radius, float(scale(8)), palette::kShadow);
  fillRounded(fb, panel, radius, palette::kPanelTop, palette::kPanelBottom);
  strokeRounded(fb, panel, radius, 1.0f, palette::kPanelBorder);

  size_t selected = size_t(std::clamp(cursor, 0, int(items.size()) - 1));
  // The room is exactly the visible rows, so a cursor beyond the first page lands on the last row
  // shown: with 4 of 10 rows, cursor 6 gives first 3.
  size_t first = firstShown(std::vector<int>(items.size(), rowHeight), selected, rows * rowHeight);
  bool scrolls = size_t(rows) < items.size();
  // Rows end left of the scroll bar's track, so the highlight never runs under it.
  int right = panel.x2 - pad - (scrolls ? scale(5) : 0);
  for (int row = 0; row < rows && first + size_t(row) < items.size(); ++row) {
    size_t index = first + size_t(row);
    Box band{panel.x1 + pad, panel.y1 + pad + row * rowHeight, right, panel.y1 + pad + (row + 1) * rowHeight - 1};
    bool current = index == selected;
    if (current) fillRounded(fb, band, float(scale(6)), palette::kAccentTop, palette::kAccentBottom);
    bandLabel(painter, fonts, items[index], font, {band.x1 + textPad, band.y1, band.x2 - textPad / 2, band.y2}, kLeft,
              current ? palette::kWhite : palette::kInk);
  }
  if (scrolls) {
    Box track{panel.x2 - pad - scale(3), panel.y1 + pad, panel.x2 - pad, panel.y2 - pad};
    scrollBar(painter, track, first, size_t(rows), items.size(), 0x20000000, 0x90000000);
  }
}

}  // namespace fw::display

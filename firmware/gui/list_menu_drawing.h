// The list menu's picture: title bar, items with the cursor's row highlighted, soft keys, options.
#pragma once
#include <vector>

#include "firmware/display/display.h"

namespace fw::display {

struct ListItemView { Glyphs text, secondText; };
struct ListMenuView {
  Glyphs title;
  std::vector<ListItemView> items;  // all items; the view scrolls to keep the cursor shown
  int cursor = 0;
  Glyphs leftSoftKey, middleSoftKey, rightSoftKey;
  std::vector<Glyphs> optionsMenu;  // shown over the list when not empty
  int optionsCursor = 0;
};
void drawListMenu(Framebuffer& fb, Fonts& fonts, const ListMenuView& view);

}  // namespace fw::display

/*
 * Builds the pictures that the golden test compares. For each display size, screens() draws the
 * firmware's screens one after another into a single framebuffer and stores a copy after each
 * step; the font and icon sheets are then added once. Because the framebuffer is reused, the order
 * of drawing matters: boxes and menus lie over whatever was drawn before them. All texts and
 * values are fixed, so that repeated runs can be compared.
 */
#include "tests/display/sample_screens.h"

#include <cstdio>

#include "firmware/apps/screensaver_drawing.h"
#include "firmware/apps/standby_drawing.h"
#include "firmware/gui/list_menu_drawing.h"
#include "firmware/gui/message_box_drawing.h"
#include "firmware/input/power_menu_drawing.h"

namespace fw::display::testing {
namespace {

// The low byte is the size in pixels and the high byte selects family and style: 0x110E is bold
// Sans at 14 pixels. Each code must be one that fontFromCode accepts, because fontSheet uses the
// result unchecked.
constexpr uint32_t kFontCodes[] = {0x2107, 0x100E, 0x110E, 0x120E, 0x130E, 0x1010, 0x1110, 0x1210, 0x1310, 0x1014,
                                   0x1114, 0x1214, 0x1314, 0x2118, 0x211D, 0x1008, 0x1012, 0x1112, 0x1212, 0x1312,
                                   0x1016, 0x1116, 0x1216, 0x1316, 0x1018, 0x1118, 0x1019, 0x1119, 0x1219, 0x1319,
                                   0x101E, 0x1024, 0x1028, 0x103C, 0x104B, 0x1064, 0x3010, 0x300C, 0x2112};

Image checkerPicture(int size) {
  Image picture{size, size, std::vector<Argb>(size_t(size) * size)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The squares are size / 6 + 1 pixels wide, so 120 gives squares of 21 with a narrower one
      // at the end. The added 1 keeps the divisor above zero for sizes under 6.
      bool on = ((x / (size / 6 + 1)) + (y / (size / 6 + 1))) % 2;
      picture.pixels[size_t(y) * size + x] = on ? 0xFFF2A93B : 0xFF3B7BF2;
    }
  }
  return picture;
}

StandbyView sampleStandby() {
  StandbyView standby;
  standby.time = glyphsFromUtf8("09:05");
  standby.date = glyphsFromUtf8("Sun, 20 December 2026");
  standby.operatorName = glyphsFromUtf8("Velmora Mobile");
  standby.leftSoftKey = glyphsFromUtf8("Menu");
  standby.rightSoftKey = glyphsFromUtf8("Contacts");
  standby.batteryPercent = 64;
  standby.charging = standby.keyLocked = standby.silent = true;
  standby.signalBars = 3;
  return standby;
}

void screens(Fonts& fonts, int width, int height, std::vector<Scene>& out) {
  // The size becomes part of each scene's name, which keeps names unique across displays; they
  // serve as file names.
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  Framebuffer fb(width, height);
  // Stores a copy of the framebuffer as it is now, so later drawing does not alter scenes already
  // kept.
  auto keep = [&](const std::string& name) { out.push_back({name + "-" + size, fb}); };

  StandbyView standby = sampleStandby();
  drawStandby(fb, fonts, standby);
  keep("standby");

  // Drawn without clearing, so the box appears over the standby screen.
  drawMessageBox(fb, fonts, {{}, glyphsFromUtf8("Noctavo is already running.\nClosing elf."), 0});
  keep("box");

  Image picture = checkerPicture(120);
  // Standby is drawn again to cover the previous box, which would otherwise show around the new
  // one.
  drawStandby(fb, fonts, standby);
  // The view holds only a pointer to the picture, which must therefore outlive this call.
  drawMessageBox(fb, fonts, {glyphsFromUtf8("Grinzap"), glyphsFromUtf8("Step 3   Score 12"), kIconNone, &picture});
  keep("box-picture");

  drawDefaultScreensaver(fb, fonts, glyphsFromUtf8("09:05"), glyphsFromUtf8("Sun, 20 December 2026"));
  keep("screensaver");

  ListMenuView menu;
  menu.title = glyphsFromUtf8("Sessions");
  for (const char* name : {"Standby", "Noctavo 1.06Debug", "Lumora", "Buzzlet", "Orvane", "Audio player", "FM radio",
                           "Video player", "Messages", "Settings", "Organiser"}) {
    menu.items.push_back({glyphsFromUtf8(name), glyphsFromUtf8("Running in the background\nsince 09:01")});
  }
  menu.cursor = 1;
  menu.leftSoftKey = glyphsFromUtf8("Options");
  menu.middleSoftKey = glyphsFromUtf8("Select");
  menu.rightSoftKey = glyphsFromUtf8("Back");
  drawListMenu(fb, fonts, menu);
  keep("list");
  // The list has 11 items, so the cursor stands on the one before the last.
  menu.cursor = 9;
  drawListMenu(fb, fonts, menu);
  keep("list-scrolled");
  // The cursor is still 9, so the options menu opens over the scrolled list.
  menu.optionsMenu = {glyphsFromUtf8("About"), glyphsFromUtf8("Close"), glyphsFromUtf8("Close all")};
  menu.optionsCursor = 1;
  drawListMenu(fb, fonts, menu);
  keep("list-options");

  drawStandby(fb, fonts, standby);
  drawPowerMenu(fb, fonts, {{glyphsFromUtf8("Power off"), glyphsFromUtf8("Silent mode"), glyphsFromUtf8("Flight mode"),
                             glyphsFromUtf8("Restart")}, 0});
  keep("power");
  // withBacklight returns a separate picture, so it is stored directly; keep() would store fb as
  // it is.
  out.push_back({"power-backlight0-" + size, withBacklight(fb, 0)});
}

Framebuffer fontSheet(Fonts& fonts) {
  Framebuffer fb(900, 1300, 0xFFFFFFFF);
  Painter painter(fb, fonts);
  int y = 2;
  for (uint32_t code : kFontCodes) {
    // Dereferenced without a check: a code that fontFromCode rejects would be undefined behaviour
    // here.
    FontSpec font = *fontFromCode(code);
    char label[16];
    std::snprintf(label, sizeof label, "%04X ", code);
    // The box reaches to the bottom of the sheet, so a tall font is not cut at its own line.
    painter.text(glyphsFromUtf8(std::string(label) + "Ag 09:05 Привет"), font, kLeft, {2, y, fb.width() - 1, fb.height() - 1},
                 0xFF000000);
    // Rows advance by the height of the font just drawn, since the sizes differ widely.
    y += fonts.lineHeight(font) + 2;
  }
  return fb;
}

Framebuffer iconSheet(Fonts& fonts) {
  Framebuffer fb(560, 420, 0xFF20262E);
  Painter painter(fb, fonts);
  int y = 4;
  for (int height : {12, 16, 24, 48}) {
    int x = 4;
    for (const IconInfo& icon : iconTable()) {
      // Starts a new row when the next icon would pass the right edge. Width is asked for each
      // icon because it is not the same for all of them.
      if (x + iconWidth(icon.number, height) > fb.width()) {
        x = 4;
        y += height + 4;
      }
      painter.icon(icon.number, x, y, height, 0xFFFFFFFF);
      x += iconWidth(icon.number, height) + 4;
    }
    y += height + 10;
  }
  // An icon line as a sleep screen draws it, in a text box.
  Glyphs line;
  for (uint32_t number : {0x01u, 0x02u, 0x03u, 0x0Fu, 0x11u, 0x12u}) {
    // Combining kIconBase with an icon number gives a glyph that text drawing shows as that icon.
    line.push_back(kIconBase | number);
    line.push_back(kIconSeparator);
  }
  // The last icon is added outside the loop so that no separator trails it and shifts the centred
  // line.
  line.push_back(kIconBase | 0x13);
  painter.text(line, {FontSpec::Sans, FontSpec::Regular, 20}, kCentre, {0, y, fb.width() - 1, y + 192}, 0xFFFFD54A);
  return fb;
}

}  // namespace

std::vector<Scene> sampleScenes(Fonts& fonts) {
  std::vector<Scene> scenes;
  // These are the sizes ScreensTest runs with; a size added here also needs its own golden images.
  for (auto [width, height] : {std::pair{240, 320}, std::pair{176, 220}, std::pair{320, 240}}) {
    screens(fonts, width, height, scenes);
  }
  scenes.push_back({"fonts", fontSheet(fonts)});
  scenes.push_back({"icons", iconSheet(fonts)});
  return scenes;
}

}  // namespace fw::display::testing

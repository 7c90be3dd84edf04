// Renders every screen, a line of every font code and the icon set to PNGs, for looking at.
// Usage: display_samples OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "firmware/display/display.h"

namespace display = fw::display;
using display::Glyphs;
using display::glyphsFromUtf8;

namespace {

constexpr uint32_t kFontCodes[] = {0x2107, 0x100E, 0x110E, 0x120E, 0x130E, 0x1010, 0x1110, 0x1210, 0x1310, 0x1014,
                                   0x1114, 0x1214, 0x1314, 0x2118, 0x211D, 0x1008, 0x1012, 0x1112, 0x1212, 0x1312,
                                   0x1016, 0x1116, 0x1216, 0x1316, 0x1018, 0x1118, 0x1019, 0x1119, 0x1219, 0x1319,
                                   0x101E, 0x1024, 0x1028, 0x103C, 0x104B, 0x1064, 0x3010, 0x300C, 0x2112};

void save(const display::Framebuffer& fb, const std::filesystem::path& path) {
  if (!display::writePng(fb, path.string())) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// A nearest-neighbour enlargement of part of a screen, to judge small details.
void saveZoomed(const display::Framebuffer& fb, const display::Box& part, int factor, const std::filesystem::path& path) {
  display::Framebuffer zoomed(part.width() * factor, part.height() * factor);
  for (int y = 0; y < zoomed.height(); ++y) {
    for (int x = 0; x < zoomed.width(); ++x) zoomed.set(x, y, fb.at(part.x1 + x / factor, part.y1 + y / factor));
  }
  save(zoomed, path);
}

display::Image checkerPicture(int size) {
  display::Image picture{size, size, std::vector<display::Argb>(size_t(size) * size)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      bool on = ((x / (size / 6 + 1)) + (y / (size / 6 + 1))) % 2;
      picture.pixels[size_t(y) * size + x] = on ? 0xFFF2A93B : 0xFF3B7BF2;
    }
  }
  return picture;
}

void screens(display::Fonts& fonts, int width, int height, const std::filesystem::path& out) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  display::Framebuffer fb(width, height);

  display::StandbyView standby{glyphsFromUtf8("09:05"), glyphsFromUtf8("Sun, 20 December 2026"),
                               glyphsFromUtf8("Velmora Mobile"), glyphsFromUtf8("Menu"), glyphsFromUtf8("Contacts")};
  standby.batteryPercent = 64;
  standby.charging = standby.keyLocked = standby.silent = true;
  standby.signalBars = 3;
  display::drawStandby(fb, fonts, standby);
  save(fb, out / ("standby-" + size + ".png"));
  saveZoomed(fb, {0, 0, width - 1, 24}, 3, out / ("standby-status-" + size + ".png"));

  display::MessageBoxView box{{}, glyphsFromUtf8("Noctavo is already running.\nClosing elf."), 0};
  display::drawMessageBox(fb, fonts, box);
  save(fb, out / ("box-" + size + ".png"));

  display::Image picture = checkerPicture(120);
  display::MessageBoxView pictureBox{glyphsFromUtf8("Grinzap"), glyphsFromUtf8("Step 3   Score 12"), display::kIconNone,
                                     &picture};
  display::drawStandby(fb, fonts, standby);
  display::drawMessageBox(fb, fonts, pictureBox);
  save(fb, out / ("box-picture-" + size + ".png"));

  display::drawDefaultScreensaver(fb, fonts, glyphsFromUtf8("09:05"), glyphsFromUtf8("Sun, 20 December 2026"));
  save(fb, out / ("screensaver-" + size + ".png"));

  display::ListMenuView menu;
  menu.title = glyphsFromUtf8("Sessions");
  for (const char* name : {"Standby", "Noctavo 1.06Debug", "Lumora", "Buzzlet", "Orvane", "Audio player", "FM radio",
                           "Video player", "Messages", "Settings", "Organiser"}) {
    menu.items.push_back({glyphsFromUtf8(name), glyphsFromUtf8("Running in the background\nsince 09:01")});
  }
  menu.cursor = 1;
  menu.leftSoftKey = glyphsFromUtf8("Options");
  menu.middleSoftKey = glyphsFromUtf8("Select");
  menu.rightSoftKey = glyphsFromUtf8("Back");
  display::drawListMenu(fb, fonts, menu);
  save(fb, out / ("list-" + size + ".png"));
  menu.cursor = 9;
  display::drawListMenu(fb, fonts, menu);
  save(fb, out / ("list-scrolled-" + size + ".png"));
  menu.optionsMenu = {glyphsFromUtf8("About"), glyphsFromUtf8("Close"), glyphsFromUtf8("Close all")};
  menu.optionsCursor = 1;
  display::drawListMenu(fb, fonts, menu);
  save(fb, out / ("list-options-" + size + ".png"));

  display::drawStandby(fb, fonts, standby);
  display::drawPowerMenu(fb, fonts, {{glyphsFromUtf8("Power off"), glyphsFromUtf8("Silent mode"),
                                      glyphsFromUtf8("Flight mode"), glyphsFromUtf8("Restart")}, 0});
  save(fb, out / ("power-" + size + ".png"));
  save(display::withBacklight(fb, 0), out / ("power-backlight0-" + size + ".png"));
}

void fontSheet(display::Fonts& fonts, const std::filesystem::path& out) {
  display::Framebuffer fb(900, 1300, 0xFFFFFFFF);
  display::Painter painter(fb, fonts);
  int y = 2;
  for (uint32_t code : kFontCodes) {
    auto font = *display::fontFromCode(code);
    char label[32];
    std::snprintf(label, sizeof label, "%04X ", code);
    Glyphs text = glyphsFromUtf8(std::string(label) + "Ag 09:05 Привет");
    painter.text(text, font, display::kLeft, {2, y, fb.width() - 1, fb.height() - 1}, 0xFF000000);
    y += fonts.lineHeight(font) + 2;
  }
  save(fb, out / "fonts.png");
}

void iconSheet(display::Fonts& fonts, const std::filesystem::path& out) {
  display::Framebuffer fb(560, 420, 0xFF20262E);
  display::Painter painter(fb, fonts);
  int y = 4;
  for (int height : {12, 16, 24, 48}) {
    int x = 4;
    for (const auto& icon : display::iconTable()) {
      if (x + display::iconWidth(icon.number, height) > fb.width()) {
        x = 4;
        y += height + 4;
      }
      painter.icon(icon.number, x, y, height, 0xFFFFFFFF);
      x += display::iconWidth(icon.number, height) + 4;
    }
    y += height + 10;
  }
  // An icon line as a sleep screen draws it, in a text box.
  Glyphs line;
  for (uint32_t number : {0x01u, 0x02u, 0x03u, 0x0Fu, 0x11u, 0x12u}) {
    line.push_back(display::kIconBase | number);
    line.push_back(display::kIconSeparator);
  }
  line.push_back(display::kIconBase | 0x13);
  painter.text(line, {display::FontSpec::Sans, display::FontSpec::Regular, 20}, display::kCentre,
               {0, y, fb.width() - 1, y + 192}, 0xFFFFD54A);
  save(fb, out / "icons.png");
  saveZoomed(fb, {0, 0, 279, 50}, 4, out / "icons-small.png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: display_samples OUTPUT_FOLDER\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  display::Fonts fonts;
  for (auto [width, height] : {std::pair{240, 320}, std::pair{176, 220}, std::pair{320, 240}}) {
    screens(fonts, width, height, out);
  }
  fontSheet(fonts, out);
  iconSheet(fonts, out);
  return 0;
}

// The phone's display: framebuffer, fonts, texts, icons, pictures and the firmware's own screens.
// Pure rendering: callers hand in what to draw, nothing here knows the firmware's state.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fw::display {

using Argb = uint32_t;  // 0xAARRGGBB

class Framebuffer {
 public:
  Framebuffer(int width, int height, Argb fill = 0xFF000000);
  int width() const { return width_; }
  int height() const { return height_; }
  Argb at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
  void set(int x, int y, Argb color);  // ignores points off the screen
  void blend(int x, int y, Argb color, uint8_t coverage);  // alpha-blends, clipped
  void fill(Argb color);
  const std::vector<Argb>& pixels() const { return pixels_; }
  std::vector<Argb>& pixels() { return pixels_; }
  bool operator==(const Framebuffer&) const = default;

 private:
  int width_, height_;
  std::vector<Argb> pixels_;
};

// A firmware font code: family << 12 | style << 8 | pixel size (see runtime/constants.def).
struct FontSpec {
  enum Family { Sans = 1, SansMonoBold = 2, Icons = 3 } family = Sans;
  enum Style { Regular = 0, Bold = 1, Oblique = 2, BoldOblique = 3 } style = Regular;
  int pixels = 20;
};
std::optional<FontSpec> fontFromCode(uint32_t code);  // nullopt for codes that name no font

// Text to draw: Unicode code points, with icon codes (0x78000000 | icon number) standing for
// built-in icons drawn at the line's height; 0x0A breaks the line.
using Glyphs = std::vector<uint32_t>;
constexpr uint32_t kIconBase = 0x78000000;
constexpr uint32_t kIconSeparator = 0x78000020;
constexpr uint32_t kIconNone = 0xFFFF;  // draws nothing

// 16-bit units as the phone shows them: 0x80-0xFF as CP1251 (or Latin-1) glyphs.
enum class HighUnits { Cp1251, Latin1 };
uint32_t unitToCodePoint(uint16_t unit, HighUnits mode);
uint16_t cp1251ToUnicode(uint8_t byte);

class Fonts {
 public:
  Fonts();  // finds the DejaVu font files; throws std::runtime_error naming a missing one
  ~Fonts();
  int lineHeight(const FontSpec& font);
  int textWidth(const FontSpec& font, std::span<const uint32_t> line);  // one line, no 0x0A
  struct Impl;
 private:
  std::unique_ptr<Impl> impl_;
  friend class Painter;
};

struct Box { int x1, y1, x2, y2; };  // inclusive corners

enum Justify { kLeft = 0, kRight = 1, kCentre = 2 };

// Drawing onto one framebuffer with the phone's rules.
class Painter {
 public:
  Painter(Framebuffer& fb, Fonts& fonts) : fb_(fb), fonts_(fonts) {}
  // Vertical gradient from top colour (row y1) to bottom colour (row y2), clipped to the screen.
  void rect(const Box& box, Argb top, Argb bottom);
  // Text inside the box, clipped to box and screen; lines broken at 0x0A only; justification
  // 0 left, 1 right, 2 centre (other codes: left); lines stack from the box's top.
  void text(const Glyphs& text, const FontSpec& font, int justify, const Box& box, Argb color);
  void icon(uint32_t iconNumber, int x, int y, int height, Argb color);
  void image(const struct Image& picture, int x, int y);  // alpha-blended, clipped

 private:
  Framebuffer& fb_;
  Fonts& fonts_;
};

// Built-in icons, by number (docs/icons.md lists them).
struct IconInfo { uint32_t number; const char* name; };
std::span<const IconInfo> iconTable();

struct Image {
  int width = 0, height = 0;
  std::vector<Argb> pixels;
};
std::optional<Image> loadImage(const std::string& path);  // PNG, JPEG, BMP, GIF (stb_image)
Image scaleToFit(const Image& picture, int maxWidth, int maxHeight);

std::vector<uint8_t> encodePng(const Framebuffer& fb);
bool writePng(const Framebuffer& fb, const std::string& path);

// The backlight as brightness: a copy of fb dimmed for level 0..100 (100 unchanged, 0 dark but
// still readable in screenshots).
Framebuffer withBacklight(const Framebuffer& fb, int level);

// The firmware's own screens.
struct StandbyView {
  Glyphs time, date, operatorName, leftSoftKey, rightSoftKey;
  int batteryPercent = 100;
  bool charging = false, keyLocked = false, silent = false;
};
void drawStandby(Framebuffer& fb, Fonts& fonts, const StandbyView& view);

void drawDefaultScreensaver(Framebuffer& fb, Fonts& fonts, const Glyphs& time, const Glyphs& date);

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

struct MessageBoxView {
  Glyphs header, body;
  uint32_t icon = kIconNone;            // built-in icon number, or kIconNone
  const Image* picture = nullptr;       // a registered picture instead of the icon
};
// Boxes are drawn in order, each over the previous (the newest last).
void drawMessageBox(Framebuffer& fb, Fonts& fonts, const MessageBoxView& box);

struct PowerMenuView { std::vector<Glyphs> items; int cursor = 0; };
void drawPowerMenu(Framebuffer& fb, Fonts& fonts, const PowerMenuView& view);
void drawPoweredOff(Framebuffer& fb);

}  // namespace fw::display

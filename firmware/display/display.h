// The phone's display: framebuffer, fonts, texts, icons, pictures and the firmware's own screens.
// Pure rendering: callers hand in what to draw, nothing here knows the firmware's state.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw::display {

// 0xAARRGGBB. AA is opacity: 0xFF opaque, 0x00 fully transparent (draws nothing). The screen
// itself stays opaque: drawing blends onto it.
using Argb = uint32_t;

class Framebuffer {
 public:
  Framebuffer(int width, int height, Argb fill = 0xFF000000);  // throws for a size below 1x1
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
  bool operator==(const FontSpec&) const = default;
};
std::optional<FontSpec> fontFromCode(uint32_t code);  // nullopt for codes that name no font

// Text to draw: Unicode code points, with icon codes (0x78000000 | icon number: any code whose top
// byte is 0x78) standing for built-in icons drawn at the line's height; 0x0A breaks the line.
// Other codes above U+10FFFF draw the replacement character.
using Glyphs = std::vector<uint32_t>;
constexpr uint32_t kIconBase = 0x78000000;
constexpr uint32_t kIconSeparator = 0x78000020;
constexpr uint32_t kIconNone = 0xFFFF;  // draws nothing

// 16-bit units as the phone shows them: 0x80-0xFF as CP1251 (or Latin-1) glyphs.
enum class HighUnits { Cp1251, Latin1 };
uint32_t unitToCodePoint(uint16_t unit, HighUnits mode);
uint16_t cp1251ToUnicode(uint8_t byte);  // the one unassigned byte, 0x98, gives U+FFFD
Glyphs glyphsFromUnits(std::span<const uint16_t> units, HighUnits mode);
Glyphs glyphsFromUtf8(std::string_view text);  // for the firmware's own labels

// Faces and the caches of rendered glyphs and icons; use one Fonts from one thread at a time.
class Fonts {
 public:
  Fonts();  // finds the DejaVu font files; throws std::runtime_error naming a missing one
  explicit Fonts(const std::string& directory);  // the same files from another folder
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  int lineHeight(const FontSpec& font);  // also the height of icons drawn in that font's lines
  int ascent(const FontSpec& font);      // baseline below a line's top
  int textWidth(const FontSpec& font, std::span<const uint32_t> line);  // one line, no 0x0A
  // How many codes from the line's start fit in width: those before the first whose right edge
  // passes it (all when the line fits). Walks no further than that code.
  size_t fittingCodes(const FontSpec& font, std::span<const uint32_t> line, int width);
  struct Impl;
 private:
  std::unique_ptr<Impl> impl_;
  friend class Painter;
};

struct Box {  // inclusive corners
  int x1, y1, x2, y2;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
  bool empty() const { return x2 < x1 || y2 < y1; }
  bool operator==(const Box&) const = default;
};
// The same rectangle with its corners in order, for boxes given with corners either way round.
constexpr Box normalized(const Box& box) {
  return {std::min(box.x1, box.x2), std::min(box.y1, box.y2), std::max(box.x1, box.x2), std::max(box.y1, box.y2)};
}
constexpr Box intersection(const Box& a, const Box& b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

enum Justify { kLeft = 0, kRight = 1, kCentre = 2 };

struct Image {
  int width = 0, height = 0;
  std::vector<Argb> pixels;
};

// Drawing onto one framebuffer with the phone's rules.
class Painter {
 public:
  Painter(Framebuffer& fb, Fonts& fonts) : fb_(fb), fonts_(fonts) {}
  Box screen() const { return {0, 0, fb_.width() - 1, fb_.height() - 1}; }
  // Vertical gradient from top colour (row y1) to bottom colour (row y2), clipped to the screen.
  // Corners given in either order name the same rectangle.
  void rect(const Box& box, Argb top, Argb bottom);
  // The same, changing only the pixels inside `within`: the picture there is as without it.
  void rect(const Box& box, Argb top, Argb bottom, const Box& within);
  // Text inside the box, clipped to box and screen; lines broken at 0x0A only; justification
  // 0 left, 1 right, 2 centre (other codes: left); lines stack from the box's top. Control
  // characters other than 0x0A take no room; an empty box (x2 < x1 or y2 < y1) draws nothing.
  void text(const Glyphs& text, const FontSpec& font, int justify, const Box& box, Argb color);
  void text(const Glyphs& text, const FontSpec& font, int justify, const Box& box, Argb color, const Box& within);
  // The pixels that text() may change, on the screen; empty (x2 < x1) when it draws nothing.
  Box textBounds(const Glyphs& text, const FontSpec& font, int justify, const Box& box, Argb color);
  // Where text() of `after` may draw otherwise than text() of `before` in the same font, box,
  // justification and colour: the places of the glyphs and icons not the same at the same spot.
  void textChanges(const Glyphs& before, const Glyphs& after, const FontSpec& font, int justify, const Box& box,
                   Argb color, std::vector<Box>& changed);
  // One built-in icon in a cell iconWidth(number, height) wide and height tall, top left at x, y
  // (heights 1 to 1024).
  void icon(uint32_t iconNumber, int x, int y, int height, Argb color);
  void image(const Image& picture, int x, int y);  // alpha-blended, clipped

 private:
  Framebuffer& fb_;
  Fonts& fonts_;
};

// Built-in icons, by number (docs/icons.md lists them).
// Numbers not in the table draw a hollow box, so a mistyped number shows; kIconNone draws nothing.
struct IconInfo { uint32_t number; const char* name; };
std::span<const IconInfo> iconTable();
int iconWidth(uint32_t iconNumber, int height);  // room the icon takes in a line of that height

// Pictures that declare more than this many pixels a side, or in all, are refused undecoded:
// many times what any display shows.
constexpr int kMaxPictureSide = 2048;
constexpr int64_t kMaxPicturePixels = 2048 * 1536;
std::optional<Image> loadImage(const std::string& path);  // PNG, JPEG, BMP, GIF (stb_image)
std::optional<Image> decodeImage(std::span<const uint8_t> bytes);  // the same from memory
// The largest copy, aspect ratio kept, that fits maxWidth x maxHeight (enlarged or reduced;
// at least 1x1). An empty picture or limit gives an empty image.
Image scaleToFit(const Image& picture, int maxWidth, int maxHeight);

std::vector<uint8_t> encodePng(const Framebuffer& fb);
bool writePng(const Framebuffer& fb, const std::string& path);

// The backlight as brightness: a copy of fb dimmed for level 0..100 (100 unchanged, 0 dark but
// still readable in screenshots).
Framebuffer withBacklight(const Framebuffer& fb, int level);

}  // namespace fw::display

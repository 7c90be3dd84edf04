// FreeType faces and the glyph cache behind Fonts; only this library's drawing code sees it.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "firmware/display/display.h"
#include "firmware/display/icons_impl.h"

namespace fw::display {

// An anti-aliased glyph: coverage rows, placed relative to the pen on the baseline.
struct GlyphBitmap {
  int left = 0, top = 0, width = 0, height = 0;  // top: rows above the baseline
  int advance = 0;                                // pixels to the next pen position
  FT_UInt index = 0;                              // glyph index, for kerning
  std::vector<uint8_t> coverage;
  std::vector<MaskRun> runs;  // of the coverage, for drawing
};

struct LineMetrics {
  int ascent = 0, lineHeight = 0;
};

// The files, in face order: regular, bold, oblique, bold oblique, mono bold, mono bold oblique.
enum FaceId { kSansRegular, kSansBold, kSansOblique, kSansBoldOblique, kMonoBold, kMonoBoldOblique, kFaceCount };

// The folder Fonts() reads: the installed kit's own copy (PREFIX/share/phonesim/fonts, found from
// the program in PREFIX/bin) when there is one, so the kit carries its faces; else the system's.
std::string defaultFontFolder();

struct Fonts::Impl {
  explicit Impl(const std::string& directory);

  // One face at one pixel size; its glyphs are cached, so a size is rasterised once.
  struct Sized {
    FT_Face face;
    int pixels;
    bool kerning;
    LineMetrics metrics;
    std::array<const GlyphBitmap*, 128> ascii{};  // fast path for the commonest glyphs
    std::unordered_map<uint32_t, GlyphBitmap> glyphs;
    std::unordered_map<uint64_t, int> kerns;  // by left << 32 | right glyph index
    const GlyphBitmap& glyph(uint32_t codePoint);
    int kern(const GlyphBitmap& left, const GlyphBitmap& right);
  };
  Sized& sized(const FontSpec& font);

  struct LibraryDeleter { void operator()(FT_Library library) const { FT_Done_FreeType(library); } };
  struct FaceDeleter { void operator()(FT_Face face) const { FT_Done_Face(face); } };
  std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter> library;
  std::array<std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>, kFaceCount> faces;
  std::unordered_map<uint32_t, std::unique_ptr<Sized>> sizes;  // by face << 16 | pixels

  const IconMask& icon(uint32_t number, int height);  // rasterised once per number and height
  std::unordered_map<uint64_t, IconMask> icons;
};

// Whether a text code is drawn as a built-in icon rather than a font glyph.
constexpr bool isIconCode(uint32_t code) { return (code & 0xFF000000) == kIconBase; }
constexpr uint32_t iconNumberOf(uint32_t code) { return code & 0x00FFFFFF; }

}  // namespace fw::display

// Font codes, the DejaVu faces and the glyph cache.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "firmware/display/fonts_impl.h"
#include "firmware/display/text_layout.h"

namespace fw::display {
namespace {

// Checked in kern() before each insertion, so a pair table never grows past 65536 entries.
constexpr size_t kMaxKernPairs = 1 << 16;  // per face and size

struct FaceFile {
  const char* name;
  const char* package;
};
// Indexed by FaceId, so the rows must keep the enum's order; the package only serves the error
// message.
constexpr std::array<FaceFile, kFaceCount> kFaceFiles = {{
    {"DejaVuSans.ttf", "fonts-dejavu-core"},
    {"DejaVuSans-Bold.ttf", "fonts-dejavu-core"},
    {"DejaVuSans-Oblique.ttf", "fonts-dejavu-extra"},
    {"DejaVuSans-BoldOblique.ttf", "fonts-dejavu-extra"},
    {"DejaVuSansMono-Bold.ttf", "fonts-dejavu-core"},
    {"DejaVuSansMono-BoldOblique.ttf", "fonts-dejavu-extra"},
}};

// Icon fonts draw their letters as the proportional face; the monospace family has only its
// bold weight, so its style picks upright or oblique.
FaceId faceOf(const FontSpec& font) {
  bool oblique = font.style == FontSpec::Oblique || font.style == FontSpec::BoldOblique;
  if (font.family == FontSpec::SansMonoBold) return oblique ? kMonoBoldOblique : kMonoBold;
  // Adding the style works only while Style's values run in the order of the first four FaceIds.
  return FaceId(int(kSansRegular) + int(font.style));
}

// FreeType measures in 1/64 pixel; this rounds up, so 64 gives 1 and 65 gives 2.
int ceilPixels(FT_Pos value) { return int((value + 63) >> 6); }

}  // namespace

std::optional<FontSpec> fontFromCode(uint32_t code) {
  // 0x1218 splits into family 1, style 2 and 24 pixels. The family is not masked, so stray high
  // bits reach the range check instead of being dropped.
  uint32_t family = code >> 12, style = (code >> 8) & 0xF, pixels = code & 0xFF;
  if (family < FontSpec::Sans || family > FontSpec::Icons || style > FontSpec::BoldOblique || pixels == 0) {
    return std::nullopt;
  }
  return FontSpec{FontSpec::Family(family), FontSpec::Style(style), int(pixels)};
}

// Opens every face up front, so one missing file fails the construction. Each handle gets its
// owner at once, so a later throw still releases it; faces must go before the library, which the
// members' declaration order ensures.
Fonts::Impl::Impl(const std::string& directory) {
  FT_Library raw = nullptr;
  if (FT_Init_FreeType(&raw) != 0) throw std::runtime_error("FreeType failed to start");
  library.reset(raw);
  for (int id = 0; id < kFaceCount; ++id) {
    auto path = std::filesystem::path(directory) / kFaceFiles[id].name;
    FT_Face face = nullptr;
    if (FT_New_Face(library.get(), path.c_str(), 0, &face) != 0) {
      throw std::runtime_error("font file missing or unreadable: " + path.string() + " (Debian package " +
                               kFaceFiles[id].package + ")");
    }
    faces[id].reset(face);
  }
}

Fonts::Impl::Sized& Fonts::Impl::sized(const FontSpec& font) {
  FaceId id = faceOf(font);
  // Bold (face 1) at 24 pixels gives 0x10018. Families that draw with the same face share the
  // entry.
  uint32_t key = uint32_t(id) << 16 | uint32_t(font.pixels);
  auto found = sizes.find(key);
  if (found != sizes.end()) return *found->second;
  auto entry = std::make_unique<Sized>();
  entry->face = faces[id].get();
  entry->pixels = font.pixels;
  entry->kerning = FT_HAS_KERNING(entry->face);
  FT_Set_Pixel_Sizes(entry->face, 0, FT_UInt(font.pixels));
  const FT_Size_Metrics& metrics = entry->face->size->metrics;
  entry->metrics.ascent = ceilPixels(metrics.ascender);
  // FreeType's descender is negative below the baseline: ascender 1500 and descender -380 give 24
  // + 6 = 30 rows.
  entry->metrics.lineHeight = entry->metrics.ascent + ceilPixels(-metrics.descender);
  return *sizes.emplace(key, std::move(entry)).first->second;
}

const GlyphBitmap& Fonts::Impl::Sized::glyph(uint32_t codePoint) {
  if (codePoint < ascii.size() && ascii[codePoint]) return *ascii[codePoint];
  if (codePoint > 0x10FFFF) codePoint = 0xFFFD;  // not a character: one shared entry
  auto found = glyphs.find(codePoint);
  if (found != glyphs.end()) return found->second;

  GlyphBitmap bitmap;
  // All sizes of a face share one FT_Face, so the size is set again before each load; otherwise
  // the glyph would come out at whichever size was used last.
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  bitmap.index = FT_Get_Char_Index(face, codePoint);
  // If loading fails, the empty bitmap with zero advance is cached all the same, so it is not
  // tried again.
  if (FT_Load_Glyph(face, bitmap.index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& source = slot->bitmap;
    bitmap.left = slot->bitmap_left;
    bitmap.top = slot->bitmap_top;
    bitmap.width = int(source.width);
    bitmap.height = int(source.rows);
    // Rounds to the nearest pixel: 610/64 becomes 10.
    bitmap.advance = int((slot->advance.x + 32) >> 6);
    bitmap.coverage.resize(size_t(bitmap.width) * bitmap.height);
    for (int row = 0; row < bitmap.height; ++row) {
      // FreeType's rows lie pitch bytes apart, which may differ from the width, so they are packed
      // one by one.
      const uint8_t* from = source.buffer + ptrdiff_t(row) * source.pitch;
      std::copy(from, from + bitmap.width, bitmap.coverage.begin() + ptrdiff_t(row) * bitmap.width);
    }
    bitmap.runs = maskRuns(bitmap.coverage.data(), bitmap.width, bitmap.height);
  }
  // Elements of an unordered_map keep their address when it grows, so the pointers in ascii stay
  // good; erasing from glyphs would leave them dangling.
  const GlyphBitmap& stored = glyphs.emplace(codePoint, std::move(bitmap)).first->second;
  if (codePoint < ascii.size()) ascii[codePoint] = &stored;
  return stored;
}

int Fonts::Impl::Sized::kern(const GlyphBitmap& left, const GlyphBitmap& right) {
  // Index 0 is the face's missing glyph, which has no pairs.
  if (!kerning || left.index == 0 || right.index == 0) return 0;
  if (kerns.size() >= kMaxKernPairs) kerns.clear();  // texts of every sort: start afresh
  // The pair goes in as 0 first, so a failed lookup is remembered as no kerning.
  auto [entry, fresh] = kerns.try_emplace(uint64_t(left.index) << 32 | right.index, 0);
  if (!fresh) return entry->second;
  FT_Vector delta{};
  // Unscaled kerning does not depend on the face's current size, so none is set here. With 2048
  // units per em, -150 at 24 pixels is -1.76, rounded to -2.
  if (FT_Get_Kerning(face, left.index, right.index, FT_KERNING_UNSCALED, &delta) == 0)
    entry->second = int(std::lround(double(delta.x) * pixels / face->units_per_EM));
  return entry->second;
}

const IconMask& Fonts::Impl::icon(uint32_t number, int height) {
  // Every unknown number draws the same box, so they share one entry.
  bool known = number == kIconNone || std::any_of(iconTable().begin(), iconTable().end(),
                                                  [&](const IconInfo& icon) { return icon.number == number; });
  // The height is part of the key because masks are rasterised per height, not scaled.
  uint64_t key = uint64_t(known ? number : kUnknownIcon) << 32 | uint32_t(height);
  auto found = icons.find(key);
  if (found != icons.end()) return found->second;
  IconMask mask = renderIcon(known ? number : kUnknownIcon, height);
  mask.runs = maskRuns(mask.coverage.data(), mask.width, mask.height);
  return icons.emplace(key, std::move(mask)).first->second;
}

Fonts::Fonts() : Fonts(defaultFontFolder()) {}
Fonts::Fonts(const std::string& directory) : impl_(std::make_unique<Impl>(directory)) {}
// Defined here, where Impl is complete, as deleting it requires.
Fonts::~Fonts() = default;

int Fonts::lineHeight(const FontSpec& font) { return impl_->sized(font).metrics.lineHeight; }
int Fonts::ascent(const FontSpec& font) { return impl_->sized(font).metrics.ascent; }

int Fonts::textWidth(const FontSpec& font, std::span<const uint32_t> line) {
  // The callback answers nothing, so the walk runs to the end and returns the full width, kerning
  // included.
  return walkLine(impl_->sized(font), line, [](uint32_t, int, const GlyphBitmap*) {});
}

size_t Fonts::fittingCodes(const FontSpec& font, std::span<const uint32_t> line, int width) {
  Impl::Sized& sized = impl_->sized(font);
  // Stands when no code crosses the width.
  size_t fit = line.size();
  walkLine(sized, line, [&](const uint32_t& code, int pen, const GlyphBitmap* glyph) {
    // With advances of 10 and a width of 25, the third code would end at 30, so 2 is answered.
    int right = pen + (glyph ? glyph->advance : iconWidth(iconNumberOf(code), sized.metrics.lineHeight));
    if (right <= width) return true;
    // The index comes from the element's address, so the callback must take the code by reference.
    // Codes that take no room before this one count as fitting.
    fit = size_t(&code - line.data());
    return false;
  });
  return fit;
}

}  // namespace fw::display

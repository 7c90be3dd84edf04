// 16-bit units and 8-bit texts to the code points that the fonts draw.
#include <array>

#include "firmware/display/display.h"

namespace fw::display {
namespace {

// Stands for the unassigned byte and for each byte of UTF-8 that cannot be decoded.
constexpr uint16_t kReplacement = 0xFFFD;

// Bytes 0x80..0xBF; 0xC0..0xFF are the Cyrillic capitals and small letters U+0410..U+044F.
constexpr std::array<uint16_t, 64> kCp1251Upper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    kReplacement, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

uint16_t cp1251ToUnicode(uint8_t byte) {
  if (byte < 0x80) return byte;
  // The last 64 bytes map in one run: 0xC0 gives 0x0410 and 0xFF gives 0x044F.
  if (byte >= 0xC0) return uint16_t(0x0410 + (byte - 0xC0));
  return kCp1251Upper[byte - 0x80];
}

uint32_t unitToCodePoint(uint16_t unit, HighUnits mode) {
  // Latin-1 units equal their code points, so only the CP1251 mode needs a conversion.
  if (unit >= 0x80 && unit <= 0xFF && mode == HighUnits::Cp1251) return cp1251ToUnicode(uint8_t(unit));
  return unit;
}

Glyphs glyphsFromUnits(std::span<const uint16_t> units, HighUnits mode) {
  Glyphs glyphs;
  glyphs.reserve(units.size());
  for (uint16_t unit : units) glyphs.push_back(unitToCodePoint(unit, mode));
  return glyphs;
}

Glyphs glyphsFromUtf8(std::string_view text) {
  Glyphs glyphs;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t lead = uint8_t(text[i]);
    // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that cannot
    // start a sequence.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    uint32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    // The last continuation byte must lie inside the text, so a sequence cut off at the end is
    // invalid.
    bool valid = extra >= 0 && i + extra < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      uint8_t next = uint8_t(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      code = code << 6 | (next & 0x3F);
    }
    if (!valid) {
      glyphs.push_back(kReplacement);
      // Skips one byte only, so a good character right after a broken lead is still decoded.
      ++i;
      continue;
    }
    glyphs.push_back(code);
    i += size_t(extra) + 1;
  }
  return glyphs;
}

}  // namespace fw::display

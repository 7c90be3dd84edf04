/*
 * Checks how stored text becomes code points: single bytes through the Cp1251 table, 16-bit units
 * under either reading of the high half, and UTF-8 with broken sequences. The units are checked
 * one by one and then as a whole word.
 */
#include <gtest/gtest.h>

#include <set>

#include "firmware/display/display.h"

namespace fw::display {
namespace {

TEST(Cp1251, TableSpotChecks) {
  struct Case { uint8_t byte; uint16_t unicode; };
  for (const Case& c : {Case{0x41, 0x0041}, Case{0x7F, 0x007F}, Case{0x80, 0x0402}, Case{0x88, 0x20AC},
                        Case{0x96, 0x2013}, Case{0x98, 0xFFFD}, Case{0xA0, 0x00A0}, Case{0xA8, 0x0401},
                        Case{0xB8, 0x0451}, Case{0xB9, 0x2116}, Case{0xBF, 0x0457}, Case{0xC0, 0x0410},
                        Case{0xDF, 0x042F}, Case{0xE0, 0x0430}, Case{0xFF, 0x044F}}) {
    EXPECT_EQ(cp1251ToUnicode(c.byte), c.unicode) << std::hex << int(c.byte);
  }
  // Every byte but the unassigned one maps to its own character.
  std::set<uint16_t> seen;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  // The 0xFFFD of byte 0x98 counts as one of the 256 values, so any two bytes sharing a character
  // would leave fewer.
  for (int byte = 0; byte < 256; ++byte) seen.insert(cp1251ToUnicode(uint8_t(byte)));
  EXPECT_EQ(seen.size(), 256u);
}

TEST(Cp1251, UnitsFollowTheChosenMode) {
  EXPECT_EQ(unitToCodePoint(0xCC, HighUnits::Cp1251), 0x041Cu);
  EXPECT_EQ(unitToCodePoint(0xCC, HighUnits::Latin1), 0x00CCu);
  for (HighUnits mode : {HighUnits::Cp1251, HighUnits::Latin1}) {
    // The mode matters only for units 0x80 to 0xFF; the values just outside, 0x7E and 0x0100, come
    // through unchanged in both.
    EXPECT_EQ(unitToCodePoint(0x7E, mode), 0x7Eu);
    EXPECT_EQ(unitToCodePoint(0x0100, mode), 0x0100u);
    EXPECT_EQ(unitToCodePoint(0x041F, mode), 0x041Fu);
  }
  // "Ìåíüøå" as the phone stores it reads as Russian.
  std::vector<uint16_t> units{0xCC, 0xE5, 0xED, 0xFC, 0xF8, 0xE5};
  EXPECT_EQ(glyphsFromUnits(units, HighUnits::Cp1251), (Glyphs{0x041C, 0x0435, 0x043D, 0x044C, 0x0448, 0x0435}));
}

TEST(Utf8, DecodesAndReplacesBrokenSequences) {
  EXPECT_EQ(glyphsFromUtf8("A\u00e9\u0416\u20ac\U0001F600"), (Glyphs{0x41, 0xE9, 0x416, 0x20AC, 0x1F600}));
  EXPECT_EQ(glyphsFromUtf8("a\xC3"), (Glyphs{'a', 0xFFFD}));          // cut short
  EXPECT_EQ(glyphsFromUtf8("\xA9z"), (Glyphs{0xFFFD, 'z'}));          // stray continuation
  // 0xE2 announces two more bytes, but 0x28 cannot continue it: the lead alone is replaced, 0x28
  // is kept as a character, and 0xA1 is then a stray continuation.
  EXPECT_EQ(glyphsFromUtf8("\xE2\x28\xA1"), (Glyphs{0xFFFD, 0x28, 0xFFFD}));
}

}  // namespace
}  // namespace fw::display

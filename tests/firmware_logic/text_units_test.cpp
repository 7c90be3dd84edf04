#include "firmware/logic/text_units.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(TextUnits, UnitsToUtf8TakesEachUnitAsItsCodePoint) {
  EXPECT_EQ(unitsToUtf8(u"09:05"), "09:05");
  EXPECT_EQ(unitsToUtf8(u"\u00C0\u00FF"), "\xC3\x80\xC3\xBF");  // CP1251 bytes stay as stored
  EXPECT_EQ(unitsToUtf8(u"\u0416\uFFFF"), "\xD0\x96\xEF\xBF\xBF");
  EXPECT_EQ(unitsToUtf8(std::u16string(u"a\xD83D\xDE00", 3)), "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(unitsToUtf8(std::u16string(u"\0x", 2)), std::string("\0x", 2));
}

TEST(TextUnits, Utf8ToUnitsAndItsExactForm) {
  const struct {
    std::string utf8;
    std::u16string lenient;
    bool exact;  // the exact form accepts it, with the same units
  } cases[] = {
      {"Noctavo", u"Noctavo", true},
      {"\xD0\x9F\xD1\x80\xD0\xB8", u"\u041F\u0440\u0438", true},
      {"\xEF\xBF\xBF", u"\uFFFF", true},
      {"\xF0\x9F\x98\x80!", u"?!", false},       // above 0xFFFF
      {"a\xFFz", u"a\uFFFDz", false},             // a byte that starts nothing
      {"\xC0\x80", u"\uFFFD\uFFFD", false},       // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},  // an encoded surrogate
      {"\xD0", u"\uFFFD", false},                 // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf8ToUnits(c.utf8), c.lenient);
    const auto exact = utf8ToUnitsExact(c.utf8);
    EXPECT_EQ(exact.has_value(), c.exact);
    if (exact) {
      EXPECT_EQ(*exact, c.lenient);
    }
  }
}

}  // namespace
}  // namespace fw

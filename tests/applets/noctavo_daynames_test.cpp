// The weekday line: Noctavo's own day count for the dates it must get right (and the two it gets
// wrong by design), named by the firmware's texts in the phone's language or in English.
#include "tests/applets/noctavo_fixture.h"

namespace {

using namespace noctavo_test;

class NoctavoDayTest : public NoctavoTest {
 protected:
  std::u16string dayName(int year, int month, int day) {
    uint32_t date = phone().allocRecord(4);
    phone().memory().write16(date, uint16_t(year));
    phone().memory().write8(date + 2, uint8_t(month));
    phone().memory().write8(date + 3, uint8_t(day));
    uint32_t text = call(noctavo(), "GetDay", {date});
    phone().firmwareRam().release(date);
    EXPECT_FALSE(phone().texts().find(text)->resource) << "a fresh text, not the firmware's own";
    std::u16string name = phone().texts().units(text);
    phone().texts().release(text);
    return name;
  }
};

TEST_F(NoctavoDayTest, WeekdaysOfTheListedDates) {
  settings(kSettings + "[DOW_MODE]0x1;");
  startNoctavo();
  struct Case {
    int year, month, day;
    const char16_t* name;
  } cases[] = {
      {2000, 1, 1, u"Saturday"},  {2024, 1, 1, u"Monday"},    {2024, 2, 29, u"Thursday"},
      {1900, 3, 1, u"Thursday"},  {2099, 12, 31, u"Thursday"}, {2026, 12, 20, u"Sunday"},
      {1900, 1, 1, u"Sunday"},  // a Monday in truth: 1900 counts as a leap year
  };
  for (auto& c : cases)
    EXPECT_EQ(dayName(c.year, c.month, c.day), c.name) << c.year << "-" << c.month << "-" << c.day;
}

struct Language {
  const char* code;
  bool longNames;
  const char16_t* sunday;
  const char16_t* monday;
};
// Test names show the case, not its bytes.
void PrintTo(const Language& l, std::ostream* out) { *out << l.code; }


class NoctavoLanguageTest : public NoctavoDayTest, public ::testing::WithParamInterface<Language> {};

// Russian names are CP1251 byte units, as the phone stores them.
TEST_P(NoctavoLanguageTest, FirmwareNamesInThePhonesLanguage) {
  profile.language = GetParam().code;
  settings(kSettings + (GetParam().longNames ? "[DOW_MODE]0x1;" : "[DOW_MODE]0x0;"));
  startNoctavo();
  EXPECT_EQ(dayName(2026, 12, 20), GetParam().sunday);
  EXPECT_EQ(dayName(2024, 1, 1), GetParam().monday);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, NoctavoLanguageTest,
    ::testing::Values(Language{"en", true, u"Sunday", u"Monday"}, Language{"en", false, u"Sun", u"Mon"},
                      Language{"de", true, u"Sonntag", u"Montag"}, Language{"de", false, u"So", u"Mo"},
                      Language{"ru", true, u"\xC2\xEE\xF1\xEA\xF0\xE5\xF1\xE5\xED\xFC\xE5",
                               u"\xCF\xEE\xED\xE5\xE4\xE5\xEB\xFC\xED\xE8\xEA"},
                      Language{"ru", false, u"\xC2\xF1", u"\xCF\xED"}),
    [](const auto& info) { return std::string(info.param.code) + (info.param.longNames ? "_long" : "_short"); });

TEST_F(NoctavoDayTest, WithoutTextLookupTheNamesAreBuiltInEnglish) {
  profile.without = {0x287};
  profile.language = "de";
  settings(kSettings + "[DOW_MODE]0x1;");
  startNoctavo();
  EXPECT_EQ(dayName(2026, 12, 20), u"Sunday");
  settings(kSettings + "[DOW_MODE]0x0;");
  call(noctavo(), "get_ini_key", {});
  EXPECT_EQ(dayName(2026, 12, 20), u"Sunday") << "the short mode needs the firmware's texts";
}

}  // namespace

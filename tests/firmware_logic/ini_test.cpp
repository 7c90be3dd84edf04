#include "firmware/logic/ini.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(IniGetValue, FindsTheFirstOccurrenceUpToTheLineEnd) {
  const struct {
    const char* text;
    const char* key;
    std::optional<std::string> expected;
  } cases[] = {
      {"[SECONDS]0x1;\n[AM_PM]0x0;", "[SECONDS]", "0x1;"},
      {"[SECONDS]0x1;\n[AM_PM]0x0;", "[AM_PM]", "0x0;"},  // at the end of the text
      {"[A]first\r\n[A]second\n", "[A]", "first"},
      {"junk [A]x1; more\n", "[A]", "x1; more"},  // text after the value on its line belongs to it
      {"[A]cr only\rnext", "[A]", "cr only"},
      {"[CUSTOM_MSG]Good~night\n", "[CUSTOM_MSG]", "Good~night"},
      {"[KILL1_KEY]0x10;", "[KILL1_KEY]", "0x10;"},
      {"[KEY]", "[KEY]", ""},        // key at the end of the text, no value
      {"[KEY]\n[B]1", "[KEY]", ""},  // key ending its line
      {"[SECONDS]0x1;", "[AM_PM]", std::nullopt},
      {"[seconds]0x1;", "[SECONDS]", std::nullopt},  // keys are case-sensitive
      {"", "[A]", std::nullopt},
      {"[A]1", "", std::nullopt},
      // keys that are prefixes of one another: only the exact text is found
      {"[ICON1]x1;[ICON10]x2;", "[ICON10]", "x2;"},
      {"[1A2B:3C4D]Main~Street\n", "[1A2B:3C4D]", "Main~Street"},
      {"[1A2B:3C4D]Main~Street\n", "[]", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(iniGetValue(c.text, c.key), c.expected) << c.text << " / " << c.key;
  }
}

}  // namespace
}  // namespace fw

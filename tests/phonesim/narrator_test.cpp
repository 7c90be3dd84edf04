// Level changes as sentences: the layout the devices write is read at once, and any other
// layout of the same fields reads the same.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "phonesim/run/runner.h"

namespace phonesim {
namespace {

TEST(NarratorTest, ALevelChangeReadsTheSameInAnyLayout) {
  struct Case {
    const char* line;
    const char* sentence;
  } cases[] = {
      {R"({"t":1250,"kind":"hw","device":"torch","level":3})", "    1.250s  torch at 3\n"},
      {R"({"kind":"hw","level":3,"device":"torch","t":1250})", "    1.250s  torch at 3\n"},
      {R"({"t":100,"kind":"hw","device":"vibrator","level":0})", "    0.100s  vibrator off\n"},
      {R"({"t":7,"kind":"hw","level":1,"device":"vibrator"})", "    0.007s  vibrator on\n"},
      {R"({"t":12345678,"kind":"hw","device":"backlight","level":100})", "  12345.678s  backlight at 100\n"},
      {R"({"t":2000,"kind":"hw","device":"torch","level":5,"extra":1})", "    2.000s  torch at 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::ostringstream out;
    narrate(out, fw::TraceLine{fw::TraceKind::Hw, c.line});
    EXPECT_EQ(out.str(), c.sentence);
  }
}

}  // namespace
}  // namespace phonesim

// A service call's record carries its arguments decoded by kind, as they were before the call:
// texts as their units, cut after 200; icon codes as an array; TextIds as their text.
#include <gtest/gtest.h>

#include "firmware/monitor/json.h"
#include "tests/applets/applet_fixture.h"

namespace {

// Guest strings go into one heap block owned by the probe, whose exports then make the service
// calls, so each test reads back the record of a call that really ran.
class TraceArgsTest : public applet_test::AppletTest {
 protected:
  void SetUp() override {
    probe = start("CoreProbe");
    block = call(probe, "alloc", {1024});
  }
  // Gives the newest record of the service, or a null Json when there is none, so a missing record
  // fails the comparison instead of reading back() of an empty vector.
  fw::Json lastCall(std::string_view service) {
    auto records = calls(service);
    return records.empty() ? fw::Json() : records.back();
  }
  fw::ModuleId probe = 0;
  uint32_t block = 0;
};

TEST_F(TraceArgsTest, TextsAreTheirUnitsCutAfterTwoHundred) {
  struct Case {
    std::string bytes;
    fw::Json traced;
    // Null means the record must carry no "shown" key at all.
    fw::Json shown = nullptr;  // the text as the phone shows it, when that differs
  };
  std::string latin1 = "\xC0\xFF\x7F";
  // Takes a string because one letter here is several bytes of UTF-8: U+00CE is two, so 200 of
  // them make 400 bytes.
  auto repeat = [](std::string_view letter, int times) {
    std::string text;
    for (int i = 0; i < times; i++) text += letter;
    return text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"say \"hi\"\n", "say \"hi\"\n"},
      {latin1, "\u00C0\u00FF\x7F", fw::Json::array({"\u0410\u044F\x7F"})},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(250, 'b'), std::string(200, 'b') + "\u2026"},
      {std::string(250, '\xCE'), repeat("\u00CE", 200) + "\u2026", fw::Json::array({repeat("\u041E", 200) + "\u2026"})},
  };
  for (const Case& c : cases) {
    phone().memory().write(block, c.bytes.data(), c.bytes.size());
    // The block is reused, so without this zero the 3-byte case would run on into the 9-byte text
    // written before it.
    phone().memory().write8(block + uint32_t(c.bytes.size()), 0);
    // The guest still gets the full length, 250 for the long texts, though the trace stops at 200.
    ASSERT_EQ(call(probe, "textLength", {block}), c.bytes.size());
    fw::Json record = lastCall("StrLength");
    EXPECT_EQ(record["args"], fw::Json::array({c.traced})) << c.traced;
    EXPECT_EQ(record.contains("shown") ? record["shown"] : fw::Json(), c.shown) << c.traced;
  }
}

TEST_F(TraceArgsTest, WideSourcesAreUnitsOrIconCodesAndTextIdsTheirText) {
  const std::u16string units = u"Счет\n";
  phone().memory().writeString16(block, units);
  uint32_t text = call(probe, "wideText", {block, 0, uint32_t(units.size())});
  EXPECT_EQ(lastCall("TextFromWide")["args"], (fw::Json{"\u0421\u0447\u0435\u0442\n", 0, units.size()}));

  call(probe, "freeText", {text});
  EXPECT_EQ(lastCall("TextFree")["args"], fw::Json::array({"\u0421\u0447\u0435\u0442\n"}))
      << "the text as it was before the call freed it";
  // Freeing the same id again must not fault, as call() would throw.
  call(probe, "freeText", {text});
  EXPECT_EQ(lastCall("TextFree")["args"], fw::Json::array({text})) << "a TextId that holds no text is its number";

  const std::vector<uint32_t> icons = {0x78000001, 0x78000020, 0x78000002};
  phone().memory().write(block, icons.data(), 4 * icons.size());
  // The count is in 32-bit words, 3 here, not the 12 bytes written.
  call(probe, "wideText", {block, 5, uint32_t(icons.size())});
  EXPECT_EQ(lastCall("TextFromWide")["args"], (fw::Json{icons, 5, icons.size()}));
}

}  // namespace

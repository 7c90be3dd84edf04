// Noctavo's settings reader: numbers, font indexes and codes, colours, the keys that fall back to
// their defaults at every read and those that keep their value, custom messages and code tables.
#include "tests/applets/noctavo_fixture.h"

namespace {

using namespace noctavo_test;
namespace keys = fw::keys;

// What a [COLORnn] or [ICONnn] entry holds when the file last read had no such key.
constexpr uint32_t kDefaultColor = 0xFF808080;
constexpr uint32_t kNoIcon = 0x7800FFFF;

// No file exists when SetUp runs, so Noctavo loads with kSettings, which names only window tops
// and the track address. Flags, fonts, colours and the message therefore start from their built-in
// values in every test here.
class NoctavoSettingsTest : public NoctavoTest {
 protected:
  void SetUp() override { startNoctavo(); }

  // Rewrites the file and reads it again as an activation does; answers get_ini_key's result.
  int32_t reread(const std::string& text) {
    // The result is 0 after a read and -1 when the file is missing. Tests assert the 0 first, so
    // that a failed read isn't mistaken for settings that kept their value.
    settings(text);
    return int32_t(call(noctavo(), "get_ini_key", {}));
  }
  int32_t h2i(const std::string& text) { return int32_t(call(noctavo(), "h2i", {guestText(text)})); }
  uint32_t font(int n) { return element("fonts", n); }
  uint32_t color(int n) { return element("colors", n); }
};

// Whatever stands before the x is skipped, so "ab0x10;" is 16. Too many digits push the leading
// ones out: 0x123456789 keeps its low 32 bits, 0x23456789. Eight F's read as -1 because the result
// is signed.
TEST_F(NoctavoSettingsTest, NumbersAreHexadecimalAfterALowerCaseX) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0x1F;", 31}, {"0x1f;", 31}, {"x1f;", 31}, {"0x0;", 0}, {"0x7FFFFFFF;", 0x7FFFFFFF},
      {"0xFFFFFFFF;", -1}, {"0x123456789;", 0x23456789}, {"ab0x10;", 16},
  };
  for (auto& c : cases) EXPECT_EQ(h2i(c.text), c.value) << c.text;
}

// Valid indexes run from 0 to 0x26, which makes 0x27 the first outside. 0x100 and 0xFFFFFFFF show
// that the whole number is compared and not its low byte, which would turn them into index 0 and
// the hiding value 0xFF.
TEST_F(NoctavoSettingsTest, EveryFontIndexGivesItsFontAndOthersTheDefault) {
  const char* table[] = {
      "FONT_D_7R",   "FONT_E_14R",  "FONT_E_14B",  "FONT_E_14I",  "FONT_E_14BI", "FONT_E_16R",
      "FONT_E_16B",  "FONT_E_16I",  "FONT_E_16BI", "FONT_E_20R",  "FONT_E_20B",  "FONT_E_20I",
      "FONT_E_20BI", "FONT_D_24B",  "FONT_D_29B",  "FONT_E_8R",   "FONT_E_18R",  "FONT_E_18B",
      "FONT_E_18I",  "FONT_E_18BI", "FONT_E_22R",  "FONT_E_22B",  "FONT_E_22I",  "FONT_E_22BI",
      "FONT_E_24R",  "FONT_E_24B",  "FONT_E_25R",  "FONT_E_25B",  "FONT_E_25I",  "FONT_E_25BI",
      "FONT_E_30R",  "FONT_E_36R",  "FONT_E_40R",  "FONT_E_60R",  "FONT_E_75R",  "FONT_E_100R",
      "FONT_ICON_16BIT_V2", "FONT_ICON_2BIT_V2_2NDLCD", "FONT_D_18B",
  };
  char value[32];
  for (unsigned index = 0; index < std::size(table); index++) {
    std::snprintf(value, sizeof value, "0x%X;", index);
    EXPECT_EQ(call(noctavo(), "gfont", {guestText(value)}), fw::constant(table[index])) << value;
  }
  for (const char* outside : {"0x27;", "0xFE;", "0x100;", "0xFFFFFFFF;"})
    EXPECT_EQ(call(noctavo(), "gfont", {guestText(outside)}), keys::FONT_E_20R) << outside;
  // The hiding value comes back from gfont as a plain 255. The settings reader then stores it as
  // 0, as the next test shows.
  EXPECT_EQ(call(noctavo(), "gfont", {guestText("0xFF;")}), 255u);
}

// [FONTCODEnn] is stored as it stands, without the table, and has the last word over [FONTnn]:
// entry 4 has a valid index 1 but is hidden by its code.
TEST_F(NoctavoSettingsTest, FontKeysHideOrReplaceAndFontCodesWin) {
  ASSERT_EQ(reread("[FONT00]0x0;[FONT01]0x21;[FONTCODE01]0x1024;[FONT02]0x27;[FONT03]0xFF;"
                   "[FONT04]0x1;[FONTCODE04]0xFF;[FONTCODE05]0x2112;"),
            0);
  EXPECT_EQ(font(0), keys::FONT_D_7R) << "index 0 is a font, not hidden";
  EXPECT_EQ(font(1), 0x1024u) << "the font code wins over the index";
  EXPECT_EQ(font(2), keys::FONT_E_20R);
  EXPECT_EQ(font(3), 0u) << "index 0xFF hides";
  EXPECT_EQ(font(4), 0u) << "code 0xFF hides";
  EXPECT_EQ(font(5), 0x2112u) << "a code alone replaces the default";
  EXPECT_EQ(font(6), keys::FONT_E_20R) << "absent: the default";
}

// A zero is a value in its own right and is stored, unlike a missing key, which gives the default
// grey. Only 1 is swapped for another colour.
TEST_F(NoctavoSettingsTest, ColourOneIsTheFirmwareColourAndZeroIsZero) {
  ASSERT_EQ(reread("[COLOR02]0x1;[COLOR03]0x0;[COLOR04]0xFF102030;"), 0);
  EXPECT_EQ(color(2), 0xFF2F7FD8u);
  EXPECT_EQ(color(3), 0u);
  EXPECT_EQ(color(4), 0xFF102030u);
  EXPECT_EQ(color(5), kDefaultColor);
}

// A flag is stored as 0 or 1, so the 2 given for [SECONDS] reads back as 1. heap_fmt and showCur
// are on at load, so their zeros prove that a key can switch a flag off.
TEST_F(NoctavoSettingsTest, FlagsAreOnForAnyValueButZero) {
  ASSERT_EQ(reread("[SECONDS]0x2;[AM_PM]0x1;[HEAP_FMT]0x0;[SHOW_CURRENT]0x0;"), 0);
  EXPECT_EQ(byte("seconds"), 1);
  EXPECT_EQ(byte("ampm"), 1);
  EXPECT_EQ(byte("heap_fmt"), 0);
  EXPECT_EQ(byte("showCur"), 0);
}

TEST_F(NoctavoSettingsTest, AKeyIsFoundPastTheFirstMebibyteOfALongFile) {
  // A mebibyte and a half of spaces puts the second key beyond the first mebibyte. Seconds are off
  // at load, so a 1 can only come from that key.
  std::string padding(1536 * 1024, ' ');
  ASSERT_EQ(reread("[AM_PM]0x1;" + padding + "[SECONDS]0x1;"), 0);
  EXPECT_EQ(byte("ampm"), 1);
  EXPECT_EQ(byte("seconds"), 1);
}

TEST_F(NoctavoSettingsTest, ValuesAtLoadStandUntilAKeySetsThem) {
  EXPECT_EQ(int32("time_j"), 2);
  EXPECT_EQ(int32("date_j"), 2);
  EXPECT_EQ(int32("day_j"), 0);
  EXPECT_EQ(int32("icon_j"), 2);
  EXPECT_EQ(int32("msg_j"), 2);
  EXPECT_EQ(byte("heap_fmt"), 1);
  EXPECT_EQ(byte("showCur"), 1);
  EXPECT_EQ(byte("seconds"), 0);
  EXPECT_EQ(int32("random"), 0);
  EXPECT_EQ(wide("custom_msg"), u"") << "no [CUSTOM_MSG]: the message stays empty";
  for (int n = 0; n < 20; n++) {
    EXPECT_EQ(element("missed_icons", n), kNoIcon);
    EXPECT_EQ(font(n), keys::FONT_E_20R);
    EXPECT_EQ(color(n), kDefaultColor);
  }
}

// Icons, fonts and colours fall back at every read; every other key keeps its last value.
TEST_F(NoctavoSettingsTest, RemovedKeysFallBackOrKeepTheirValue) {
  // The first read sets one key of every kind and the second file holds only [AM_PM], so what is
  // found afterwards is either a default or a value that was kept. The message ends at the line
  // break, not at a semicolon.
  ASSERT_EQ(reread("[ICON05]0x7;[FONT01]0x2;[COLOR03]0xFF112233;[WIN00.TOP]0x33;[SECONDS]0x1;"
                   "[DAY_JUSTIFY]0x1;[DOW_MODE]0x1;[RANDOM]0x2;[CUSTOM_MSG]Hi\n[TRACK_ADDRESS]0x1234;"),
            0);
  EXPECT_EQ(element("missed_icons", 5), 0x78000007u);
  ASSERT_EQ(reread("[AM_PM]0x1;"), 0);
  EXPECT_EQ(element("missed_icons", 5), kNoIcon);
  EXPECT_EQ(font(1), keys::FONT_E_20R);
  EXPECT_EQ(color(3), kDefaultColor);
  EXPECT_EQ(element("windows", 0), 0x33u);
  EXPECT_EQ(byte("seconds"), 1);
  EXPECT_EQ(int32("day_j"), 1);
  EXPECT_EQ(int32("DOW_MODE"), 1);
  EXPECT_EQ(int32("random"), 2);
  EXPECT_EQ(wide("custom_msg"), u"Hi");
  EXPECT_EQ(int32("MusicData"), 0x1234);
  EXPECT_EQ(byte("ampm"), 1);
}

// The limit counts bytes. "Twenty characters ok" has exactly 20 and passes; one more byte and the
// whole message is replaced, not shortened.
TEST_F(NoctavoSettingsTest, CustomMessagesUpToTwentyBytesAndTildeBreaksTheLine) {
  struct Case {
    const char* value;
    const char16_t* shown;
  } cases[] = {
      {"Good~night", u"Good\nnight"},
      {"Twenty characters ok", u"Twenty characters ok"},
      {"Twenty-one characters", u"Velmora"},
      {"a much longer message than anyone would fit", u"Velmora"},
  };
  for (auto& c : cases) {
    ASSERT_EQ(reread(std::string("[CUSTOM_MSG]") + c.value + "\n"), 0);
    EXPECT_EQ(wide("custom_msg"), c.shown) << c.value;
  }
}

// A missing file ends the read before the fallback that fonts and icons otherwise get at each
// read, so even those keep their values.
TEST_F(NoctavoSettingsTest, MissingFileAtAReadChangesNothing) {
  ASSERT_EQ(reread("[SECONDS]0x1;[FONT00]0x21;[ICON01]0x1;"), 0);
  std::filesystem::remove(folder22() / "Noctavo.ini");
  EXPECT_EQ(int32_t(call(noctavo(), "get_ini_key", {})), -1);
  EXPECT_EQ(byte("seconds"), 1);
  EXPECT_EQ(font(0), keys::FONT_E_60R);
  EXPECT_EQ(element("missed_icons", 1), 0x78000001u);
}

// The code table named in Towerlog.ini turns the message's bytes into units; only a file of
// exactly 512 bytes counts. This one maps byte b to 0x0400 + b.
class NoctavoCodeTableTest : public NoctavoTest, public ::testing::WithParamInterface<int> {};

// A unit takes two bytes, high byte first, so byte 0xC0 has its entry at offset 384. A size of -1
// stands for no file at all; 511 and 513 miss the right length by one byte either way.
TEST_P(NoctavoCodeTableTest, OnlyATableOfExactly512BytesIsUsed) {
  int size = GetParam();
  std::string table;
  for (int b = 0; b < 256; b++) table += {char(0x04), char(b)};
  table.resize(size_t(std::max(size, 0)), '\x04');
  if (size >= 0) writeFile("table.bin", table);
  writeFile("Towerlog.ini", "[WIN2UNICODE_FILE]table.bin\n");
  settings(kSettings + "[CUSTOM_MSG]\xC0~A\n");
  startNoctavo();
  // The tilde becomes a line feed before the table is applied, so it comes out as 0x040A. With the
  // table refused, the message's bytes are widened unchanged.
  std::u16string expected = size == 512 ? std::u16string{0x04C0, 0x040A, 0x0441} : std::u16string{0xC0, 0x0A, 0x41};
  EXPECT_EQ(wide("custom_msg"), expected);
  EXPECT_TRUE(records("leak").empty());
}

// The missing file needs a name of its own because a minus sign isn't allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Sizes, NoctavoCodeTableTest, ::testing::Values(511, 512, 513, -1),
                         [](const auto& info) { return info.param < 0 ? std::string("missing") : std::to_string(info.param); });

}  // namespace

// What one drawing pass draws, read from its `draw` records: the time in both forms, the date,
// the icon line, the battery and memory line in KB and MB, the FM line, the track name and its
// marquee, and the items a zero font hides.
#include "emulator/memory_map.h"
#include "tests/applets/noctavo_fixture.h"

namespace {

using namespace noctavo_test;
namespace keys = fw::keys;

// Shares its upper half with the icon units below. Its low part, 0x20 or 32, lies above the 0 to
// 19 that iconSettings hands out, so a separator can't be taken for an indicator in a comparison.
constexpr uint32_t kSeparator = 0x78000020;
uint32_t icon(uint32_t number) { return 0x78000000 | number; }

// Indicator nn shows icon nn, so an icon line reads as the indicators it holds.
std::string iconSettings() {
  // Indicator numbers are decimal in the key and hexadecimal in the value, so indicator 17 is
  // written [ICON17]0x11.
  std::string text;
  char key[32];
  for (int nn = 0; nn < 20; nn++) {
    std::snprintf(key, sizeof key, "[ICON%02d]0x%X;", nn, nn);
    text += key;
  }
  return text + "\n";
}

// Tests set up phone state, then read one pass through repaint, finding an item by the row its box
// starts at. That works because kSettings gives the items different window tops.
class NoctavoRendererTest : public NoctavoTest {
 protected:
  // The settings have to be on disk before startNoctavo, which writes plain kSettings only when it
  // finds no file. The screensaver comes last, so this is the first activation and the refresh
  // each second is running when begin returns.
  void begin(const std::string& extra = "") {
    settings(kSettings + iconSettings() + extra);
    startNoctavo();
    screensaver();
  }
  // New settings, read as the next activation reads them.
  void reread(const std::string& extra) {
    // The icon keys are written again because a read without them puts the icons back to their
    // default. Flags behave differently and keep their last value, so the case tables that use
    // this spell out both flags in every row.
    settings(kSettings + iconSettings() + extra);
    call(noctavo(), "get_ini_key", {});
  }
  // Answers an empty list when nothing was drawn at the icon row, so an expected {} means that no
  // icon line was drawn. An icon line carries its units under "icons" and leaves "text" null.
  std::vector<uint32_t> icons(const Pass& pass) {
    const fw::Json* line = pass.at(kIconTop);
    if (!line) return {};
    EXPECT_TRUE(line->at("text").is_null());
    return line->at("icons").get<std::vector<uint32_t>>();
  }
  // The frequency is in tenths of a megahertz: 875 is shown as 87.5MHz.
  void radioPreset(int index, uint16_t frequency, const std::u16string& name) {
    phone().input([&] { phone().apps().media().setPreset(index, frequency, name); });
  }
};

// With [SECONDS] on, [AM_PM] picks the form and the phone's own time format has no say: 9:05:09
// shows as 09:05:09 with [AM_PM] off even when timeFormat is 1. With it off the roles swap, and
// timeFormat 1 turns 13:05 into "1:05 pm" although [AM_PM] is 0. In the form with seconds, morning
// hours stay unpadded (9:05:09 am) while afternoon hours get a zero (01:05:09 pm).
TEST_F(NoctavoRendererTest, TimeWithSecondsInBothFormsAndWithoutSecondsInTheUsersFormat) {
  begin();
  struct Case {
    int hour, minute, second;
    const char* flags;
    uint8_t timeFormat;
    const char* shown;
  } cases[] = {
      {0, 0, 0, "[SECONDS]0x1;[AM_PM]0x1;", 0, "12:00:00 am"},
      {9, 5, 9, "[SECONDS]0x1;[AM_PM]0x1;", 0, "9:05:09 am"},
      {12, 0, 0, "[SECONDS]0x1;[AM_PM]0x1;", 0, "12:00:00 pm"},
      {13, 5, 9, "[SECONDS]0x1;[AM_PM]0x1;", 0, "01:05:09 pm"},
      {23, 59, 59, "[SECONDS]0x1;[AM_PM]0x1;", 1, "11:59:59 pm"},
      {9, 5, 9, "[SECONDS]0x1;[AM_PM]0x0;", 1, "09:05:09"},
      {9, 5, 9, "[SECONDS]0x0;[AM_PM]0x1;", 0, "09:05"},
      {13, 5, 9, "[SECONDS]0x0;[AM_PM]0x0;", 1, "1:05 pm"},
  };
  for (auto& c : cases) {
    reread(c.flags);
    clock(2026, 12, 20, c.hour, c.minute, c.second);
    phone().apps().clock().timeFormat = c.timeFormat;
    EXPECT_EQ(repaint().textAt(kTimeTop), c.shown) << c.flags << " " << c.hour << ":" << c.minute;
  }
}

TEST_F(NoctavoRendererTest, DateInTheUsersFormatAndTheTimeMovesOn) {
  begin("[SECONDS]0x1;");
  clock(2026, 12, 20, 9, 5, 9);
  // The position in the list is the dateFormat code that yields the text.
  const char* dates[] = {"20.12.2026", "12/20/2026", "2026-12-20", "20/12/2026"};
  for (uint8_t code = 0; code < 4; code++) {
    phone().apps().clock().dateFormat = code;
    EXPECT_EQ(repaint().textAt(kDateTop), dates[code]);
  }
  // The refresh started by begin ticks once in this second, so exactly one pass is expected and
  // the clock has gone from 09:05:09 to 09:05:10. 20 December 2026 is a Sunday.
  size_t from = mark();
  phone().wait(1000);
  auto drawn = passes(from);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].textAt(kTimeTop), "09:05:10");
  EXPECT_EQ(drawn[0].textAt(kDayTop), "Sun");
}

// Amounts are cut, not rounded, and the units are decimal: 999999 bytes are 0,99MB or 999KB, and
// 12345678 are 12,34MB or 12345KB. A fraction of zero is a single digit, so 1000000 gives 1,0MB.
// The current is kept in tenths of a milliampere and cut toward zero, so -1234 shows as -123mA.
// While charging is not zero the current appears even with [SHOW_CURRENT]0x0, as the last two rows
// show.
TEST_F(NoctavoRendererTest, BatteryAndMemoryLineInKilobytesAndMegabytes) {
  begin();
  struct Case {
    const char* flags;
    int charging, current;
    uint32_t freeBytes;
    const char* shown;
  } cases[] = {
      {"[HEAP_FMT]0x1;[SHOW_CURRENT]0x0;", 0, -1230, 999999, "87% 0,99MB  27C"},
      {"[HEAP_FMT]0x1;[SHOW_CURRENT]0x0;", 0, -1230, 1000000, "87% 1,0MB  27C"},
      {"[HEAP_FMT]0x1;[SHOW_CURRENT]0x0;", 0, -1230, 12345678, "87% 12,34MB  27C"},
      {"[HEAP_FMT]0x0;[SHOW_CURRENT]0x0;", 0, -1230, 12345678, "87% 12345KB  27C"},
      {"[HEAP_FMT]0x1;[SHOW_CURRENT]0x1;", 0, -1234, 12345678, "87% -123mA 12,34MB  27C"},
      {"[HEAP_FMT]0x0;[SHOW_CURRENT]0x1;", 0, 4567, 999999, "87% 456mA 999KB  27C"},
      {"[HEAP_FMT]0x1;[SHOW_CURRENT]0x0;", 8, 5000, 999999, "87% 500mA 0,99MB  27C"},
      {"[HEAP_FMT]0x0;[SHOW_CURRENT]0x0;", 2, 5000, 999999, "87% 500mA 999KB  27C"},
  };
  for (auto& c : cases) {
    reread(c.flags);
    phone().hardware().battery.charging = c.charging;
    phone().hardware().battery.current = c.current;
    freeHeap(c.freeBytes);
    Pass pass = repaint();
    EXPECT_EQ(pass.textAt(kBatteryTop), c.shown) << c.flags << " charging " << c.charging;
    // Any charging value but zero in the table also puts indicator 17 on the icon line; with zero
    // there is no icon line at all.
    std::vector<uint32_t> chargingIcon;
    if (c.charging) chargingIcon = {icon(17), kSeparator};
    EXPECT_EQ(icons(pass), chargingIcon);
  }
}

// An indicator raised by an event bit is followed by a separator. Bit 8 adds only the separator
// and no icon. The silent profile adds icon 19 without a separator, while event bit 19 adds the
// same icon with one, so the two rows must differ.
TEST_F(NoctavoRendererTest, IconLinesWithTheirSeparators) {
  profile.chip = 0x8040;  // key-lock and mute icons apply
  begin();
  auto& state = phone().apps().state();
  struct Case {
    const char* what;
    uint32_t events;
    bool silent, keyLocked;
    std::vector<uint32_t> shown;
  } cases[] = {
      {"nothing", 0, false, false, {}},
      {"bit 8 alone", 1u << 8, false, false, {kSeparator}},
      {"missed call and e-mail", 1u << 1 | 1u << 3, false, false, {icon(1), kSeparator, icon(3), kSeparator}},
      {"radio bit without a radio", 1u << 16, false, false, {icon(16), kSeparator}},
      {"silent profile", 0, true, false, {icon(19)}},
      {"silent bit", 1u << 19, false, false, {icon(19), kSeparator}},
      {"key lock", 0, false, true, {icon(18), kSeparator}},
  };
  // Each row sets the events, the profile and the key lock together, so nothing carries over from
  // the row before.
  for (auto& c : cases) {
    state.setMissedEvents(c.events);
    phone().hardware().soundProfile = c.silent ? 1 : 0;
    phone().hardware().keyLocked = c.keyLocked;
    EXPECT_EQ(icons(repaint()), c.shown) << c.what;
  }

  // Every indicator at once: 19 icons and 20 separators, well inside the line's room.
  state.setMissedEvents(0xFFFFF);
  // The key lock is still on from the last row, yet icon 18 is expected once, since the event bit
  // and the lock share one place on the line. Around the gap at 8 the list reads icon 7,
  // separator, separator, icon 9.
  std::vector<uint32_t> all;
  for (uint32_t k = 0; k < 20; k++) {
    if (k != 8) all.push_back(icon(k));
    all.push_back(kSeparator);
  }
  EXPECT_EQ(icons(repaint()), all);
}

// The silent profile and the key lock, which gave icons 19 and 18 on the chip of the test above,
// must leave the line undrawn here.
TEST_F(NoctavoRendererTest, KeyLockAndMuteIconsOnlyOnTheirChips) {
  profile.chip = 0x9900;
  begin();
  phone().hardware().soundProfile = 1;
  phone().hardware().keyLocked = true;
  EXPECT_EQ(icons(repaint()), std::vector<uint32_t>{});
}

// Starting the radio doesn't end the track, so the second pass holds both icons and both lines.
// allAt is needed there because at and textAt stop at the first match, which is the radio line.
TEST_F(NoctavoRendererTest, PlayersAddTheirIconsAndLines) {
  begin();
  phone().input([&] { phone().apps().media().playAudio(u"/music/Artist - Song.mp3"); });
  Pass pass = repaint();
  EXPECT_EQ(icons(pass), (std::vector<uint32_t>{icon(15), kSeparator}));
  ASSERT_EQ(pass.allAt(kPlayerTop).size(), 1u);
  EXPECT_EQ(pass.textAt(kPlayerTop), "Artist - Song");

  phone().input([&] { phone().apps().media().radioOn(875); });
  pass = repaint();
  EXPECT_EQ(icons(pass), (std::vector<uint32_t>{icon(15), kSeparator, icon(16), kSeparator}));
  auto lines = pass.allAt(kPlayerTop);
  ASSERT_EQ(lines.size(), 2u) << "radio and track share window 7, the track drawn last";
  EXPECT_EQ(lines[0]->at("text"), "87.5MHz");
  EXPECT_EQ(lines[1]->at("text"), "Artist - Song");
  EXPECT_EQ(lines[1]->at("just"), 0);
  EXPECT_EQ(lines[1]->at("y2"), kPlayerTop + 16);
}

// The name comes from the preset whose frequency equals the tuned one: 1021 finds entry 3 and
// passes over entry 0, and 1000 matches neither, so the frequency stands alone.
TEST_F(NoctavoRendererTest, RadioLineWithAndWithoutAPreset) {
  begin();
  radioPreset(0, 875, u"Jazz");
  radioPreset(3, 1021, u"Radio One");
  phone().input([&] { phone().apps().media().radioOn(1021); });
  EXPECT_EQ(repaint().textAt(kPlayerTop), "102.1MHz Radio One");
  phone().input([&] { phone().apps().media().radioOn(1000); });
  EXPECT_EQ(repaint().textAt(kPlayerTop), "100.0MHz");

  // A name that fills its whole entry shows its first 16 characters.
  uint32_t entry = phone().apps().media().radioBook() + fw::apps::MediaPlayers::kRadioPresets;
  // Entry 0 is rewritten in the phone's memory, with the frequency at its start and the name four
  // bytes in. The radio is already tuned to 1000 and isn't switched on again, so the pass must
  // look the preset up as it draws.
  phone().memory().write16(entry, 1000);
  // Seventeen units, A to Q, leave no room for a terminating zero. The line has to stop by count,
  // after P, and not run on into the next entry.
  for (uint32_t i = 0; i < 17; i++) phone().memory().write16(entry + 4 + 2 * i, uint16_t('A' + i));
  EXPECT_EQ(repaint().textAt(kPlayerTop), "100.0MHz ABCDEFGHIJKLMNOP");
}

// The name begins after the last slash and ends before ".m", so the other dots in "Live.take.m4a"
// stay, and a path with neither slash nor ".m" is shown whole. At most 127 characters are shown,
// so the name of 140 loses 13.
TEST_F(NoctavoRendererTest, TrackNameIsTheFileNameBeforeDotM) {
  begin();
  std::string longName(140, 'x');
  struct Case {
    std::u16string path;
    std::string shown;
  } cases[] = {
      {u"/music/Artist - Song.mp3", "Artist - Song"},
      {u"/card/a.b/Live.take.m4a", "Live.take"},
      {u"Plain name", "Plain name"},
      // folders whose characters have a low byte of 0 (U+3000, U+0100)
      {u"/music/Best\u3000Of/Track One.mp3", "Track One"},
      {u"/music/\u0100dam/Track Two.mp3", "Track Two"},
      {fw::utf8ToUnits(longName), std::string(127, 'x')},
  };
  // The marquee moves the line at each pass, but textAt searches by row alone, so the shift
  // doesn't affect the comparison.
  for (auto& c : cases) {
    phone().input([&] { phone().apps().media().playAudio(c.path); });
    EXPECT_EQ(repaint().textAt(kPlayerTop), c.shown);
  }
}

// An address of zero means no track line, even with a track playing. ScrollInd then keeps its
// starting value, half the display's width less one: 240 / 2 - 1 = 119.
TEST_F(NoctavoRendererTest, NoTrackLineWithoutTheAddressAndTheMarqueeStays) {
  settings("[WIN07.TOP]0xD0;[TRACK_ADDRESS]0x0;");
  startNoctavo();
  screensaver();
  phone().input([&] { phone().apps().media().playAudio(u"/music/Song.mp3"); });
  EXPECT_EQ(repaint().at(kPlayerTop), nullptr);
  EXPECT_EQ(int32("ScrollInd"), 119);
}

// An address that is no firmware data (unmapped, the heap, past a data area's end): the line is
// left out and Noctavo goes on drawing the rest.
TEST_F(NoctavoRendererTest, NoTrackLineFromAnAddressOutsideThePhoneData) {
  // Each address gets a phone of its own through newPhone at the end of the round, so a fault
  // record or a running Noctavo from one address can't affect the next.
  for (const char* address : {"0x10", "0x20000000", "0x4C0FFFC0"}) {
    settings(std::string("[WIN07.TOP]0xD0;[TRACK_ADDRESS]") + address + ";");
    startNoctavo();
    screensaver();
    phone().input([&] { phone().apps().media().playAudio(u"/music/Song.mp3"); });
    auto pass = repaint();
    EXPECT_EQ(pass.at(kPlayerTop), nullptr) << address;
    EXPECT_FALSE(pass.draws.empty()) << "the other lines are drawn, " << address;
    EXPECT_TRUE(records("fault").empty()) << address;
    newPhone();
  }
}

// The position starts at 176 / 2 - 1 = 87 and goes down by four before the line is drawn, so the
// first pass shows 83. After -89 the next step would be -93; the line goes back to 87 instead, and
// 87 itself is drawn that time.
TEST_F(NoctavoRendererTest, MarqueeRunsLeftByFourAndStartsAgainFromTheMiddle) {
  profile.width = 176;
  profile.height = 220;
  begin();
  phone().input([&] { phone().apps().media().playAudio(u"/music/Song.mp3"); });
  std::vector<int> expected, drawn;
  for (int x = 83; x >= -89; x -= 4) expected.push_back(x);
  expected.push_back(87);
  expected.push_back(83);
  // One repaint is one step of the marquee, so the loop must draw exactly one pass for each
  // expected position. The pass drawn by begin came before the track started and did not move it.
  for (size_t i = 0; i < expected.size(); i++) drawn.push_back(repaint().at(kPlayerTop)->at("x1").get<int>());
  EXPECT_EQ(drawn, expected);
}

// Index 0xFF is stored as font 0, which makes the day and the message disappear from the pass.
TEST_F(NoctavoRendererTest, ZeroFontHidesItsItemButTheIconLineStillDraws) {
  begin("[FONT02]0xFF;[FONT03]0xFF;");
  // Without an event there would be no icon line to look at, and the check that it draws with font
  // 0 would have nothing to find.
  phone().apps().state().setMissedEvents(1u << 2);
  Pass pass = repaint();
  EXPECT_EQ(pass.at(kDayTop), nullptr);
  EXPECT_EQ(pass.at(kMessageTop), nullptr);
  ASSERT_NE(pass.at(kIconTop), nullptr);
  EXPECT_EQ(pass.at(kIconTop)->at("font"), "0x00000000");
  EXPECT_TRUE(phone().texts().ownedBy(noctavo()).empty()) << "every text made for the pass is released";
}

// Font index 0x21 is entry 33 of the font table, FONT_E_60R. [MSG_JUSTIFY] governs the battery
// line too: its 0 shows up there in place of the 2 that holds at load.
TEST_F(NoctavoRendererTest, ItemsUseTheirWindowsFontsColoursAndJustification) {
  begin("[FONT00]0x21;[COLOR00]0xFF0A0B0C;[TIME_JUSTIFY]0x1;[FONT05]0x6;[COLOR08]0xFF123456;[MSG_JUSTIFY]0x0;"
        "[COLOR07]0xFF000010;[COLOR06]0xFF000020;");
  size_t from = mark();
  Pass pass = repaint();
  const fw::Json* time = pass.at(kTimeTop);
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->at("font"), "FONT_E_60R");
  EXPECT_EQ(time->at("color"), "0xFF0A0B0C");
  EXPECT_EQ(time->at("just"), 1);
  EXPECT_EQ(time->at("x1"), 1);
  EXPECT_EQ(time->at("x2"), 239);
  EXPECT_EQ(time->at("y2"), kTimeTop + 192);
  const fw::Json* battery = pass.at(kBatteryTop);
  ASSERT_NE(battery, nullptr);
  EXPECT_EQ(battery->at("just"), 0);
  // The mark was taken before the repaint, so this finds just that pass's background. [COLOR07] is
  // passed before [COLOR06], and the rectangle begins at 1,1, which leaves row 0 and column 0
  // outside it.
  auto rects = calls("DrawRect", from);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0]["args"], (fw::Json::array({1, 1, 239, 319, 0xFF000010u, 0xFF000020u})));
  EXPECT_EQ(phone().screen().frame().at(120, 1), 0xFF000010u) << "the background's top row";
  EXPECT_EQ(phone().screen().frame().at(120, 0), 0xFF000000u) << "the row above the background is black";
  EXPECT_EQ(phone().screen().frame().at(0, 160), 0xFF000000u) << "and so is the column left of it";
}

// White at alpha 0x80 over black gives a grey of 0x80. If a pass blended over the previous frame
// instead, the second round would come out lighter, near 0xC0, so two rounds are needed to tell
// the difference.
TEST_F(NoctavoRendererTest, ATranslucentBackgroundGoesOverBlackEveryPass) {
  begin("[COLOR07]0x80FFFFFF;[COLOR06]0x80FFFFFF;");
  for (int pass = 0; pass < 2; pass++) {
    repaint();
    EXPECT_EQ(phone().screen().frame().at(238, 318), 0xFF808080u) << "pass " << pass;
    EXPECT_EQ(phone().screen().frame().at(0, 318), 0xFF000000u) << "pass " << pass;
  }
}

}  // namespace

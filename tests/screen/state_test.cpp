// The phone state the built-in applications keep: the clock and its formats, the media players'
// books and records, the weekday texts, the missed-events word, and the scenario commands that
// set them.
#include <gtest/gtest.h>

#include <filesystem>

#include "emulator/memory_map.h"
#include "firmware/apps/builtins.h"
#include "firmware/phone.h"
#include "phonesim/run/runner.h"

namespace {

using namespace fw::apps;

// Checks the state behind the phone's built-in applications at two levels. The Clock tests call
// the formatting, parsing and clock arithmetic directly, with no phone. The StateTest fixture
// holds a Phone, changes it through input() or the application objects, and reads the result back
// from emulated memory, the session list and the text store. The ScreenCommands tests start from
// scenario text: parseScenario, then prepare, which must refuse bad arguments, then run, which
// gathers failed expectations in the runner.
TEST(Clock, FormatsDatesAndTimesByCode) {
  EXPECT_EQ(formatDate(2026, 12, 20, 0), "20.12.2026");
  EXPECT_EQ(formatDate(2026, 12, 20, 1), "12/20/2026");
  EXPECT_EQ(formatDate(2026, 1, 2, 2), "2026-01-02");
  EXPECT_EQ(formatDate(2026, 1, 2, 3), "02/01/2026");
  EXPECT_EQ(formatDate(2026, 1, 2, 9), "02.01.2026") << "an unknown code formats as code 0";
  // Midnight and noon are the edge cases: hour 0 becomes 12 am and hour 12 stays 12 but turns pm.
  // The 24-hour form pads the hour to two digits, the 12-hour form does not, so 9:05 gives "09:05"
  // and "9:05 am".
  struct Case {
    int hour, minute;
    const char *h24, *h12;
  } cases[] = {{0, 30, "00:30", "12:30 am"}, {9, 5, "09:05", "9:05 am"}, {12, 0, "12:00", "12:00 pm"},
               {13, 5, "13:05", "1:05 pm"},  {23, 59, "23:59", "11:59 pm"}};
  for (auto& c : cases) {
    EXPECT_EQ(formatTime(c.hour, c.minute, kTime24h), c.h24);
    EXPECT_EQ(formatTime(c.hour, c.minute, kTime12h), c.h12);
  }
}

TEST(Clock, RunsOnFromTheMomentItWasSetAcrossDaysAndLeapYears) {
  Clock clock;
  clock.set({2024, 2, 28, 23, 59, 59}, 5000);
  // The first 1000 ms carry 23:59:59 on 28 February over to midnight of the 29th, and the added
  // day ends at midnight of 1 March, because 2024 is a leap year.
  DateTime later = clock.at(5000 + 1000 + 24 * 3600 * 1000);
  EXPECT_EQ((std::vector<int>{later.year, later.month, later.day, later.hour, later.minute, later.second}),
            (std::vector<int>{2024, 3, 1, 0, 0, 0}));
  EXPECT_EQ(clock.untilNextMinute(5000), 1000u);
  // Thursday is 4 and Monday is 1, so the numbers rise through the week from Monday as 1.
  EXPECT_EQ(weekday(2024, 2, 29), 4);
  EXPECT_EQ(weekday(1900, 1, 1), 1) << "the true weekday, unlike Noctavo's count";
}

TEST(Clock, ParsesOnlyRealDatesAndTimes) {
  ASSERT_TRUE(parseDateTime("2026-12-20", "09:05"));
  EXPECT_EQ(parseDateTime("2026-12-20", "09:05:09")->second, 9);
  // One broken rule per pair: 29 February outside a leap year, month 13, hour 24, a one-digit
  // hour, a two-digit year, second 60, and a character left over after the date.
  for (auto [date, time] : {std::pair{"2026-02-29", "09:05"}, {"2026-13-01", "09:05"}, {"2026-12-20", "24:00"},
                            {"2026-12-20", "9:05"}, {"26-12-20", "09:05"}, {"2026-12-20", "09:05:60"},
                            {"2026-12-20x", "09:05"}})
    EXPECT_FALSE(parseDateTime(date, time)) << date << " " << time;
}

class StateTest : public ::testing::Test {
 protected:
  StateTest() : phone_(fw::Profile{}, std::filesystem::temp_directory_path()) {}
  fw::Phone phone_;
};

TEST_F(StateTest, MediaPlayersAreBooksOfTheirOwnWithTheirRecords) {
  auto& media = phone_.apps().media();
  // Counted beforehand so the test rests on the difference, not on how many sessions a new phone
  // has.
  size_t sessions = phone_.books().sessions().size();
  phone_.input([&] {
    media.playAudio(u"/music/A.mp3");
    media.setPreset(4, 1021, u"A station with a long name");
    media.radioOn(875);
    media.startVideo();
  });
  // The audio player, the radio and the video player add one session apiece; storing a preset adds
  // none.
  EXPECT_EQ(phone_.books().sessions().size(), sessions + 3);
  for (const char* name : {"AudioPlayerBook", "FmRadio_Book", "MediaPlayer_Video_Book"})
    EXPECT_NE(phone_.books().byName(name), nullptr) << name;
  auto& memory = phone_.memory();
  EXPECT_EQ(memory.readString16(emu::map::kTrackPathAddress), u"/music/A.mp3");
  uint32_t radio = media.radioBook();
  EXPECT_EQ(memory.read16(radio + 42), 875);
  // Presets start 66 bytes into the radio's book and take 38 bytes apiece, so slot 4 lies at 66 +
  // 152 = 218. The frequency comes first, in tenths of a megahertz, and the name starts 4 bytes
  // in.
  uint32_t preset = radio + 66 + 4 * 38;
  EXPECT_EQ(memory.read16(preset), 1021);
  // The name is cut to 16 units. With the 4 bytes before it and a closing zero unit that makes 4 +
  // 32 + 2 = 38, the whole record, so a longer name would run into the next preset.
  EXPECT_EQ(memory.readString16(preset + 4), u"A station with a");
  EXPECT_EQ(memory.read16(radio + 66), 0) << "an empty preset";

  // A path longer than the buffer is cut, not refused: of 300 units 255 are kept.
  phone_.input([&] { media.playAudio(std::u16string(300, u'x')); });
  EXPECT_EQ(memory.readString16(emu::map::kTrackPathAddress).size(), 255u);

  phone_.input([&] {
    media.stopAudio();
    media.radioOff();
    media.stopVideo();
  });
  EXPECT_EQ(phone_.books().sessions().size(), sessions);
  EXPECT_EQ(memory.read16(emu::map::kTrackPathAddress), 0);
}

TEST_F(StateTest, WeekdayTextsAreFirmwareResourcesInThePhonesLanguage) {
  auto& language = phone_.apps().language();
  auto sunday = language.textByName(u"SUNDAY_TXT");
  ASSERT_TRUE(sunday);
  EXPECT_EQ(phone_.texts().units(*sunday), u"Sunday");
  EXPECT_EQ(language.textByName(u"SUNDAY_TXT"), sunday) << "one text per resource";
  EXPECT_TRUE(phone_.texts().ownedBy(fw::kFirmware).empty()) << "resources are never counted as anyone's";
  EXPECT_FALSE(language.textByName(u"NO_SUCH_TXT"));

  // A store of its own lets the test pick the language by code instead of taking the phone's. The
  // unknown code "xx" falls back to the English text.
  fw::TextStore texts;
  EXPECT_EQ(Language(texts, "ru").text("SAT_TXT"), u"\xD1\xE1");
  EXPECT_EQ(Language(texts, "xx").text("SAT_TXT"), u"Sat");
}

TEST_F(StateTest, MissedEventsWordFollowsTheHardwareState) {
  uint32_t word = PhoneState::missedEventsAddress();
  // The setter reaches the word in memory at once, with no input in between.
  phone_.apps().state().setMissedEvents(0x6);
  EXPECT_EQ(phone_.memory().read32(word), 0x6u);
  phone_.hardware().missedEvents = 0x10000;
  // An input that does nothing is enough to bring the changed hardware value into the word.
  phone_.input([] {});
  EXPECT_EQ(phone_.memory().read32(word), 0x10000u);
}

TEST(ScreenCommands, BadArgumentsAreRefusedBeforeAnythingRuns) {
  const char* bad[] = {
      "clock 2026-02-30 09:00",   "clock 2026-12-20",     "dateformat dd-mm-yy",  "timeformat 13h",
      "battery percent=101",      "battery volts=3",      "events -1",            "profile loud",
      "cell 4D 3C 00",            "cell 4D 3C 00 00 00 00 00 1A 2G", "radio on 120", "radio on 87.55",
      "radio preset 21 87.5 X",   "radio preset 1 87.5",  "audio play",           "audio pause",
      "video play",               "shot picture.jpg",     "screensaver now",      "expect pixel 1 2",
      "expect no pixel 1 2 0xFF000000",
  };
  for (const char* line : bad) {
    // A new runner per line keeps one bad command from affecting the next. run() is not called, so
    // the error has to come from parsing or preparing.
    phonesim::Runner runner(phonesim::RunOptions{});
    EXPECT_THROW(runner.prepare(phonesim::parseScenario(line, "t.scn")), phonesim::ScenarioError) << line;
  }
}

TEST(ScreenCommands, SetTheStateTheFirmwareShows) {
  phonesim::RunOptions options;
  options.folder22 = std::filesystem::temp_directory_path();
  phonesim::Runner runner(options);
  runner.prepare(phonesim::parseScenario(
      "clock 2026-12-20 13:05\n"
      "timeformat 12h\n"
      "dateformat yyyy-mm-dd\n"
      "battery percent=64 current=-500 temp=31 charging=on\n"
      "events 0x6\n"
      "profile silent\n"
      "cell 01 02 03 04 05 06 07 08 09\n"
      "radio preset 2 102.1 \"Radio One\"\n"
      "radio on 102.1\n"
      "expect text \"1:05 pm\"\n"
      "expect text \"2026-12-20\"\n"
      "expect no text \"13:05\"\n"
      "screensaver\n"
      "expect screensaver\n"
      "expect pixel 0 0 0xFF000000\n"
      "standby\n"
      "expect no screensaver\n"
      "expect text \"nowhere\"\n",
      "t.scn"));
  runner.run();
  // A failed expectation does not stop the run with an exception; it is collected. The scenario's
  // last line, its 18th, is meant to fail, so exactly one failure also proves that the
  // expectations before it held.
  ASSERT_EQ(runner.failures().size(), 1u);
  EXPECT_TRUE(runner.failures()[0].starts_with("t.scn:18: expectation failed: text \"nowhere\" is not on the screen"))
      << runner.failures()[0];
  fw::Phone& phone = runner.phone().firmware();
  EXPECT_EQ(phone.hardware().battery.percent, 64);
  EXPECT_EQ(phone.hardware().battery.current, -500);
  EXPECT_EQ(phone.hardware().battery.temperature, 31);
  EXPECT_EQ(phone.hardware().battery.charging, 2);
  EXPECT_EQ(phone.hardware().soundProfile, 1);
  EXPECT_EQ(phone.memory().read8(0x4C025610 + 8), 9);
  // The command counts presets from 1 and the memory from 0, so preset 2 is the record at 66 + 38.
  EXPECT_EQ(phone.memory().read16(phone.apps().media().radioBook() + 66 + 38), 1021);
}

}  // namespace

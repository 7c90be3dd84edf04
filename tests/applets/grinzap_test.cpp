// Grinzap on its real image: settings and pictures, the step script over a round, hits, the
// START, HELP and EXIT keys, the score records and the vibrator.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "firmware/constants.h"
#include "firmware/display/display.h"
#include "firmware/logic/text_units.h"
#include "tests/applets/applet_fixture.h"

namespace {

namespace keys = fw::keys;

// These codes must agree with the START_KEY, HELP_KEY and EXIT_KEY lines of kSettings, or a press
// in a test never reaches the action it is meant for.
constexpr int kStart = int(keys::KEY_STAR), kHelp = int(keys::KEY_DIEZ), kExit = int(keys::KEY_BACK);
// Relies on the digit codes being consecutive and on kSettings giving cells 1 to 6 the keys 1 to
// 6, so killKey(3) must be the code on the KILL3_KEY line.
int killKey(int cell) { return int(keys::KEY_DIGITAL_0) + cell; }

// The cell of each step of the script; step 20 hands over to step 1.
constexpr int kScript[20] = {1, 2, 4, 6, 2, 3, 4, 2, 5, 3, 6, 4, 2, 5, 6, 2, 3, 5, 3, 6};

// ICON00 is the picture of cell 0, which no step of kScript uses. ICON07 is there on purpose, to
// show that the game stops looking after ICON06. AFileWithOneKey and the overlong-name test pass
// shorter texts of their own.
const char kSettings[] =
    "[START_KEY]0x14;\n[HELP_KEY]0x15;\n[EXIT_KEY]0x4;\n"
    "[KILL1_KEY]0xB;\n[KILL2_KEY]0xC;\n[KILL3_KEY]0xD;\n[KILL4_KEY]0xE;\n[KILL5_KEY]0xF;\n[KILL6_KEY]0x10;\n"
    "[GAMER_NAME]Ann\n"
    "[ICON00]cell0.png\n[ICON01]cell1.png\n[ICON02]cell2.png\n[ICON03]cell3.png\n"
    "[ICON04]cell4.png\n[ICON05]cell5.png\n[ICON06]cell6.png\n[ICON07]cell7.png\n";

// Builds the exact text a step box must have. Both numbers are padded to two digits but never cut:
// a score of 3 gives "03" and 123 gives "123".
std::u16string stepText(int seconds, int score) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%02d", seconds);
  std::u16string text = u"ÎÑÒÀËÎÑÜ: ";
  // The digits are plain ASCII, so each char widens to one 16-bit unit; a u16string can't take the
  // char buffer directly.
  for (char* c = digits; *c; ++c) text.push_back(char16_t(*c));
  text += u" ñåê.\nÑ×ÅÒ:   ";
  std::snprintf(digits, sizeof digits, "%02d", score);
  for (char* c = digits; *c; ++c) text.push_back(char16_t(*c));
  return text;
}

// The text of the box that ends a round, with the score padded as in stepText.
std::u16string resultText(int score) {
  std::u16string text = u"Ðàóíä çàêîí÷åí.\nÐåçóëüòàò:  ";
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", score);
  for (char* c = digits; *c; ++c) text.push_back(char16_t(*c));
  return text;
}

// One entry of the guest's dyn_image table: two 16-bit halves, four bytes in all. The tests tell
// two empty forms apart: {0, 0} when the settings name no picture, and {0xFFFF, 0xFFFF} when a
// named picture could not be used.
struct Img {
  uint16_t id, handle;
  bool operator==(const Img&) const = default;
};

// Drives Grinzap through key events and simulated time, and reads the results from guest globals,
// shown boxes, trace records and the score file. The helpers that read guest state go by `game`,
// so startGame must come before them.
class GrinzapTest : public applet_test::AppletTest {
 protected:
  // A small picture of one colour, as a PNG file in the game's folder.
  void writePicture(const std::string& name, fw::display::Argb colour) {
    fw::display::Framebuffer fb(12, 8, colour);
    auto png = fw::display::encodePng(fb);
    writeFile("grinzap/" + name, std::string(png.begin(), png.end()));
  }
  // Makes the pictures that ICON00 to ICON06 name, each in its own grey: entry 1 is 0xFF202020 and
  // entry 6 is 0xFFC0C0C0. No cell7.png is made.
  void writeAllPictures() {
    for (int i = 0; i <= 6; i++) writePicture("cell" + std::to_string(i) + ".png", 0xFF000000u | uint32_t(i * 0x202020));
  }
  // The settings must be on disk before the image starts, since its main reads them. A null
  // pointer writes no file. Each call replaces `game`, so a test that starts the game again closes
  // the former one first.
  void startGame(const char* settings = kSettings) {
    if (settings) writeFile("grinzap/grinzap.ini", settings);
    game = start("Grinzap");
  }

  int32_t var(const std::string& name) { return int32_t(global(game, name)); }
  // For the globals the tests treat as 16 bits wide, scr and hscr; a 32-bit read would mix in the
  // two bytes that follow.
  uint16_t var16(const std::string& name) { return phone().memory().read16(symbolOf(game, name)); }
  // Entries are four bytes apart, so entry 3 has its id at offset 12 and its handle at offset 14.
  Img image(int entry) {
    uint32_t at = symbolOf(game, "dyn_image") + 4 * uint32_t(entry);
    return {phone().memory().read16(at), phone().memory().read16(at + 2)};
  }
  // Gives the file name after the last slash. With no slash, rfind gives npos, and npos + 1 wraps
  // to 0, so the whole path is returned. An icon that isn't registered gives an empty string.
  std::string pictureOf(uint32_t icon) {
    const fw::RegisteredImage* picture = phone().images().find(icon);
    return picture ? picture->phonePath.substr(picture->phonePath.rfind('/') + 1) : "";
  }

  // A missing file reads as an empty string, just like an empty one, so comparing with "" also
  // covers the case that no record was ever written.
  std::string scores() {
    std::ifstream in(folder22() / "hscores.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Boxes shown since box number `from` (an index into boxesShown).
  std::vector<fw::MessageBox> boxesSince(size_t from) {
    // The clamp turns a `from` beyond the end into an empty result instead of an iterator out of
    // range. The boxes are copied, so the result stays valid while the phone runs on.
    auto& shown = phone().boxes().shown();
    return {shown.begin() + long(std::min(from, shown.size())), shown.end()};
  }

  // A box's text, also after it closed (its TextId is gone then): from its trace record.
  std::u16string textOf(const fw::MessageBox& box) {
    // Box ids count from 1 in the order of the "box" records, so box 1 is record 0. This holds
    // only while the trace still has its records from the phone's start; at() throws if the record
    // isn't there.
    auto shown = records("box");
    return fw::utf8ToUnits(shown.at(size_t(box.id - 1))["text"].get<std::string>());
  }
  // At least one box must have been shown, since back() has no meaning on an empty list.
  std::u16string lastBoxText() { return textOf(phone().boxes().shown().back()); }

  int pendingTimers() {
    int pending = 0;
    for (auto* timer : phone().timers().ownedBy(game)) pending += timer->pending();
    return pending;
  }
  bool vibrating() { return phone().hardware().vibrator.running; }

  fw::ModuleId game = 0;
};

// ---- settings and pictures ----

TEST_F(GrinzapTest, SettingsGiveTheKeysTheNameAndTheSevenPictures) {
  writeAllPictures();
  // Taken before the start, because the settings are looked up while main runs.
  size_t from = mark();
  startGame();
  const std::pair<const char*, int> codes[] = {{"ks", 0x14}, {"ka", 0x15}, {"ke", 0x4}, {"k1", 0xB}, {"k2", 0xC},
                                               {"k3", 0xD},  {"k4", 0xE},  {"k5", 0xF}, {"k6", 0x10}};
  for (auto [name, code] : codes) EXPECT_EQ(var(name), code) << name;
  // The global holds the guest address of the text, not the text itself; it is 0 when the settings
  // give no name.
  EXPECT_EQ(phone().memory().readString8(uint32_t(var("name"))), "Ann");
  for (int i = 0; i <= 6; i++) {
    Img entry = image(i);
    EXPECT_NE(entry.id, 0xFFFF) << i;
    EXPECT_NE(entry.handle, 0xFFFF) << i;
    EXPECT_EQ(pictureOf(entry.id), "cell" + std::to_string(i) + ".png");
  }
  std::vector<std::string> looked;
  // Argument 1 of IniGetValue is the key looked for. The whole list is compared, so the order
  // counts too: EXIT_KEY comes before HELP_KEY, though the file has them the other way round.
  for (auto& call : calls("IniGetValue", from)) looked.push_back(call["args"][1].get<std::string>());
  std::vector<std::string> expected = {"[START_KEY]", "[EXIT_KEY]", "[HELP_KEY]", "[KILL1_KEY]", "[KILL2_KEY]",
                                       "[KILL3_KEY]", "[KILL4_KEY]", "[KILL5_KEY]", "[KILL6_KEY]", "[GAMER_NAME]",
                                       "[ICON00]",    "[ICON01]",   "[ICON02]",   "[ICON03]",    "[ICON04]",
                                       "[ICON05]",    "[ICON06]"};
  EXPECT_EQ(looked, expected);  // [ICON07] is never looked up
  EXPECT_EQ(textOf(phone().boxes().shown().at(0)), u"Grinzap 1.0\n Íàæìèòå ÎÊ è êëàâèøó ñòàðò");
  EXPECT_EQ(phone().boxes().shown()[0].timeout, 120000u);
  EXPECT_TRUE(records("leak").empty());
}

TEST_F(GrinzapTest, AFileWithOneKeyLeavesEverythingElseAtItsDefault) {
  startGame("[KILL1_KEY]0x1B;");
  EXPECT_EQ(var("k1"), 0x1B);
  for (const char* name : {"ks", "ka", "ke", "k2", "k3", "k4", "k5", "k6"}) EXPECT_EQ(var(name), 0) << name;
  EXPECT_EQ(var("name"), 0);
  // With no ICON line the entries keep their zeros; 0xFFFF would mean that a picture was named and
  // refused.
  for (int i = 0; i <= 6; i++) EXPECT_EQ(image(i), (Img{0, 0})) << i;
}

TEST_F(GrinzapTest, WithoutASettingsFileTheGameStartsWithNoKeys) {
  // Each pass ends with the game unloaded, so the second start meets no running copy.
  for (const char* where : {"", "grinzap.ini"}) {  // none at all, or one in folder 22 itself
    SCOPED_TRACE(where);
    if (*where) writeFile(where, kSettings);
    startGame(nullptr);
    for (const char* name : {"ks", "ka", "ke", "k1", "k6"}) EXPECT_EQ(var(name), 0) << name;
    for (int i = 0; i <= 6; i++) EXPECT_EQ(image(i), (Img{0, 0})) << i;
    EXPECT_EQ(lastBoxText(), u"Grinzap 1.0\n Íàæìèòå ÎÊ è êëàâèøó ñòàðò");
    // With no settings every key code is 0, so this one event matches START and HELP as well; the
    // unload shows that EXIT is still acted on.
    phone().keys().event(0, keys::KBD_SHORT_PRESS);  // EXIT, on code 0, unloads it
    EXPECT_FALSE(loaded(game));
  }
}

TEST_F(GrinzapTest, PicturesThatAreMissingOrRefusedGiveNoImage) {
  writeAllPictures();
  writeFile("grinzap/broken.png", "not a picture at all");
  std::string settings = std::string(kSettings);
  // Nine is the length of "cell3.png", so only the file name is exchanged and the rest of the line
  // stays.
  settings.replace(settings.find("cell3.png"), 9, "nothere.png");
  settings.replace(settings.find("cell5.png"), 9, "broken.png");
  startGame(settings.c_str());
  EXPECT_EQ(image(3), (Img{0xFFFF, 0xFFFF}));
  // Entry 3 names a file that doesn't exist, entry 5 one that exists but is no PNG; both must end
  // in the same refused form.
  EXPECT_EQ(image(5), (Img{0xFFFF, 0xFFFF}));
  EXPECT_TRUE(records("fault").empty());
  // Steps of cell 3 show their boxes with icon 0xFFFF.
  phone().keys().press(kStart);
  phone().wait(6000);
  // Box 0 is the start box, so boxes[0] here is step 1 and boxes[5] is step 6.
  auto boxes = boxesSince(1);
  ASSERT_GE(boxes.size(), 6u);
  EXPECT_EQ(boxes[5].icon, 0xFFFFu);  // step 6: cell 3
}

TEST_F(GrinzapTest, AnOverlongPictureNameIsCutAndAnOverlongNameStillMakesARecord) {
  std::string longName(300, 'n');
  std::string settings = "[EXIT_KEY]0x4;\n[ICON01]" + std::string(150, 'p') + "\n[GAMER_NAME]" + longName + "\n";
  startGame(settings.c_str());
  EXPECT_EQ(image(1), (Img{0xFFFF, 0xFFFF}));
  for (auto& call : calls("FileStat"))
    EXPECT_LE(call["args"][1].get<std::string>().size(), 99u);
  phone().keys().press(kExit);
  std::string record = scores();
  // The name is cut to 184 characters; with the five of " - 00" the record is 189 long.
  EXPECT_EQ(record, longName.substr(0, 184) + " - 00");
  EXPECT_TRUE(records("fault").empty());
  EXPECT_TRUE(records("leak").empty());
}

// ---- a round ----

TEST_F(GrinzapTest, ARoundRunsTheScriptAndEndsWithTheResultAndARecord) {
  writeAllPictures();
  startGame();
  // Leaves out the start box, so that index 0 below is step 1.
  size_t from = phone().boxes().shown().size();
  uint64_t t0 = phone().now();
  phone().keys().press(kStart);
  phone().wait(60000);

  auto boxes = boxesSince(from);
  ASSERT_EQ(boxes.size(), 60u);  // 59 steps (59 down to 01), then the result
  for (int step = 1; step <= 59; step++) {
    SCOPED_TRACE(step);
    const fw::MessageBox& box = boxes[size_t(step - 1)];
    // The script repeats every 20 steps: step 21 gives index 0 and cell 1 again, and step 59 gives
    // index 18 and cell 3.
    int cell = kScript[(step - 1) % 20];
    EXPECT_EQ(textOf(box), stepText(60 - step, 0));
    // The first step comes a full second after START, not at once. Each box lasts 1000 ms, so it
    // runs out just as the next one is due.
    EXPECT_EQ(box.shownAt - t0, uint64_t(1000 * step));
    EXPECT_EQ(box.timeout, 1000u);
    EXPECT_EQ(box.icon, image(cell).id);
    EXPECT_EQ(pictureOf(box.icon), "cell" + std::to_string(cell) + ".png");
    EXPECT_EQ(box.header, fw::kEmptyText);
  }
  const fw::MessageBox& result = boxes.back();
  EXPECT_EQ(textOf(result), resultText(0));
  EXPECT_EQ(result.shownAt - t0, 60000u);
  EXPECT_EQ(result.timeout, 60000u);
  EXPECT_EQ(result.icon, 0u);
  EXPECT_EQ(scores(), "Ann - 00");
  // The round's end must leave no timer armed, or further steps would follow the result.
  EXPECT_EQ(pendingTimers(), 0);
}

TEST_F(GrinzapTest, HitsCountOnlyShortPressesOfTheCurrentCellsKey) {
  startGame();
  phone().keys().press(killKey(1));  // before the first START the current cell is 0
  phone().keys().press(kStart);
  phone().wait(1000);  // step 1: cell 1
  ASSERT_EQ(var("trVAR"), 1);
  size_t from = mark();
  // Three hits with the right key, then one press of a wrong key, then the right key in the four
  // modes that aren't a short press. Only the first three may count, so both scores must be 3.
  for (int i = 0; i < 3; i++) phone().keys().press(killKey(1));
  phone().keys().press(killKey(2));
  for (uint32_t mode : {keys::KBD_LONG_PRESS, keys::KBD_REPEAT, keys::KBD_LONG_RELEASE, keys::KBD_SHORT_RELEASE})
    phone().keys().event(killKey(1), mode);
  EXPECT_EQ(var16("scr"), 3);
  EXPECT_EQ(var16("hscr"), 3);
  auto vibrations = calls("Vibrate", from);
  ASSERT_EQ(vibrations.size(), 3u);
  EXPECT_EQ(vibrations[0]["args"], fw::Json::parse("[50,50,50]"));
  // The score in a box is the one at the moment of its step, so the hits made during step 1 first
  // show in step 2, with 58 seconds left.
  phone().wait(1000);
  EXPECT_EQ(lastBoxText(), stepText(58, 3));

  // Every key also goes on to the phone.
  for (auto& key : records("key")) EXPECT_FALSE(key["kept"].get<bool>());
}

TEST_F(GrinzapTest, ScoresShowTwoDigitsAtLeast) {
  startGame();
  phone().keys().press(kStart);
  phone().wait(1000);
  // All these presses fall within step 1, so cell 1 stays the current one and each of them scores.
  for (int i = 0; i < 123; i++) phone().keys().press(killKey(1));
  phone().wait(1000);
  EXPECT_EQ(lastBoxText(), stepText(58, 123));
  // 1000 + 1000 + 58000 ms is the full round of 60 seconds.
  phone().wait(58000);
  EXPECT_EQ(lastBoxText(), resultText(123));
  EXPECT_EQ(scores(), "Ann - 123");
}

TEST_F(GrinzapTest, StartDuringARoundBeginsANewOne) {
  startGame();
  phone().keys().press(kStart);
  phone().wait(1000);
  phone().keys().press(killKey(1));
  // The restart comes 31.5 seconds into the round, between two steps. A step timer left over from
  // the first round would fire 500 ms later and show up in the 999 ms check below.
  phone().wait(30500);
  size_t from = phone().boxes().shown().size();
  uint64_t restart = phone().now();
  phone().keys().press(kStart);
  EXPECT_EQ(var16("scr"), 0);
  // START sets the counter to 60; the first step takes it to 59 before showing its box.
  EXPECT_EQ(var("time"), 60);
  phone().wait(999);
  EXPECT_EQ(phone().boxes().shown().size(), from);
  phone().wait(1);
  EXPECT_EQ(lastBoxText(), stepText(59, 0));
  EXPECT_EQ(var("trVAR"), 1);
  // This reaches 59999 ms after the restart. The first round would have ended 28500 ms after it,
  // so a leftover end would have written a record by now.
  phone().wait(58999);  // no result where the first round would have ended
  EXPECT_EQ(scores(), "");
  phone().wait(restart + 60000 - phone().now());
  EXPECT_EQ(lastBoxText(), resultText(0));
  EXPECT_EQ(scores(), "Ann - 00");
}

TEST_F(GrinzapTest, HelpStopsARoundWithoutAResultOrARecord) {
  startGame();
  phone().keys().press(kHelp);  // outside a round: just the about box
  EXPECT_TRUE(lastBoxText().starts_with(u"Grinzap 1.0 beta\n"));
  EXPECT_EQ(phone().boxes().shown().back().timeout, 60000u);
  EXPECT_EQ(pendingTimers(), 0);

  phone().keys().press(kStart);
  phone().wait(1000);
  phone().keys().press(killKey(1));
  size_t from = phone().boxes().shown().size();
  phone().keys().press(kHelp);
  EXPECT_EQ(var16("scr"), 0);
  EXPECT_EQ(var16("hscr"), 0);
  EXPECT_EQ(pendingTimers(), 0);
  // Twice the length of a round, so any step or result still to come would have appeared among the
  // boxes.
  phone().wait(120000);
  auto boxes = boxesSince(from);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(textOf(boxes[0]).starts_with(u"Grinzap 1.0 beta\n"));
  EXPECT_EQ(scores(), "");
}

// A round ends with the smiley in cell 3 (step 59). That cell goes on scoring until START or
// HELP, which clear it: then no key scores until a step shows the smiley again.
TEST_F(GrinzapTest, StartAndHelpClearTheLastRoundsCell) {
  // Each pass ends with EXIT, so the next one starts a new game on the same phone.
  for (int key : {kStart, kHelp}) {
    SCOPED_TRACE(key == kStart ? "START" : "HELP");
    startGame();
    phone().keys().press(kStart);
    phone().wait(60000);
    ASSERT_EQ(lastBoxText(), resultText(0));
    phone().keys().press(killKey(3));  // after the round's end the last cell still scores
    EXPECT_EQ(var16("scr"), 1);
    phone().keys().press(key);
    EXPECT_EQ(var("trVAR"), 0);
    for (int i = 0; i < 5; i++) phone().keys().press(killKey(3));
    EXPECT_EQ(var16("scr"), 0);
    // Only START has a round running here; its first step must show a score of 00 although cell 3
    // was pressed five times before it.
    if (key == kStart) {
      phone().wait(1000);
      EXPECT_EQ(lastBoxText(), stepText(59, 0));
    }
    // The round's end has already added its own record; emptying the file leaves only the one that
    // EXIT writes.
    writeFile("hscores.txt", "");
    phone().keys().press(kExit);
    EXPECT_EQ(scores(), "Ann - 00");
  }
}

TEST_F(GrinzapTest, ExitRecordsTheScoreAndUnloadsInAndOutOfARound) {
  writeFile("hscores.txt", "Bob - 12");  // records of earlier runs stay
  startGame();
  phone().keys().press(kExit);
  EXPECT_FALSE(loaded(game));
  // A record is appended as it is, with no line break or other separator, so records stand
  // directly one after another.
  EXPECT_EQ(scores(), "Bob - 12Ann - 00");

  startGame();
  phone().keys().press(kStart);
  phone().wait(1000);
  phone().keys().press(killKey(1));
  phone().keys().press(killKey(1));
  phone().wait(59000);  // the round's own record
  phone().keys().press(kExit);  // and EXIT's, with the same score
  EXPECT_EQ(scores(), "Bob - 12Ann - 00Ann - 02Ann - 02");
  EXPECT_FALSE(loaded(game));
  EXPECT_TRUE(records("leak").empty());

  startGame();
  phone().keys().press(kStart);
  // Halfway between steps 5 and 6, so EXIT meets a round with its timer armed. No key has hit,
  // hence the score 00 at the end of the file.
  phone().wait(5500);
  phone().keys().press(kExit);  // during a round
  EXPECT_FALSE(loaded(game));
  EXPECT_TRUE(scores().ends_with("Ann - 02Ann - 00"));
  EXPECT_TRUE(records("leak").empty());
  EXPECT_TRUE(records("fault").empty());
}

TEST_F(GrinzapTest, ExitOnEveryKeyCodeZeroSchedulesTheUnloadOnceAndArmsNothing) {
  startGame("no keys here");
  size_t from = mark();
  phone().keys().event(0, keys::KBD_SHORT_PRESS);
  EXPECT_EQ(calls("DeferCall", from).size(), 1u);
  // START shares code 0 with EXIT here, and the same event must not begin a round in a module that
  // is about to go.
  EXPECT_TRUE(calls("TimerStart", from).empty());
  auto hooks = calls("SetKeyHook", from);
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_EQ(hooks[0]["args"][1], 0);
  EXPECT_FALSE(loaded(game));
  // Without a GAMER_NAME line the record falls back to "Player".
  EXPECT_EQ(scores(), "Player - 00");
  EXPECT_TRUE(records("leak").empty());
}

// ---- the vibrator ----

TEST_F(GrinzapTest, AHitVibratesFor200msAndNoTeardownLeavesTheVibratorOn) {
  struct Case {
    const char* what;
    int key;  // 0: the round's end
  };
  for (const Case& c : {Case{"EXIT", kExit}, Case{"HELP", kHelp}, Case{"START", kStart}, Case{"round end", 0}}) {
    SCOPED_TRACE(c.what);
    startGame();
    phone().keys().press(kStart);
    // For the three keys one second is enough to have a current cell to hit. For the round's end
    // the hit comes at 59.9 seconds, so the end falls inside its 200 ms of vibration.
    phone().wait(c.key ? 1000 : 59900);  // the round ends 100 ms after this hit
    // The cell is read from the game, because it differs by case: 1 after one second and 3 at the
    // end of the round.
    phone().keys().press(killKey(var("trVAR")));
    EXPECT_TRUE(vibrating());
    phone().wait(100);
    if (c.key) phone().keys().press(c.key);
    EXPECT_FALSE(vibrating());
    // Nothing may switch the vibrator on again later; after START this also covers the first steps
    // of the new round.
    phone().wait(5000);
    EXPECT_FALSE(vibrating());
    // EXIT has already unloaded the game; in the other cases it is closed here, so the next pass
    // begins without a running copy.
    if (loaded(game)) phone().keys().press(kExit);
  }
  // Without a teardown, the vibration timer switches it off 200 ms after the hit.
  startGame();
  phone().keys().press(kStart);
  phone().wait(1000);
  phone().keys().press(killKey(1));
  phone().wait(199);
  EXPECT_TRUE(vibrating());
  phone().wait(1);
  EXPECT_FALSE(vibrating());
}

}  // namespace

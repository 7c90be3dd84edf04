// Lumora on its real image: player check, keys in both modes, the four effects over time, the
// menu and its off action.
#include <gtest/gtest.h>

#include "firmware/apps/builtins.h"
#include "firmware/apps/inactivity.h"
#include "firmware/constants.h"
#include "firmware/gui/list_menu.h"
#include "firmware/gui/screen.h"
#include "tests/applets/applet_fixture.h"

namespace {

namespace keys = fw::keys;
using fw::Device;

// In the tests the display and smooth keys act only on a long press in direct mode; the menu key
// acts on a short press in both modes.
constexpr int kMenuKey = 43, kDisplayKey = 28, kSmoothKey = 27;
constexpr int kDiez = int(keys::KEY_DIEZ), kZero = int(keys::KEY_DIGITAL_0);

// Listed in the order the menu shows them: the menu test compares entry i with kEntries[i], and
// Entry below uses the same positions.
const std::u16string kEntries[] = {u"Çàïóñòèòü âñ¸", u"Ìèã.ôîíàðü", u"Ìèã.äèñïëåé", u"Âèáðà",
                                   u"Ïëàâíîå ìèãàíèå"};
// Each value is also a cursor position, because choose() compares it with the menu's cursor. A new
// or moved menu entry needs the same change here and in kEntries.
enum Entry { kStartAll, kBlinkTorch, kBlinkDisplay, kVibra, kSmooth };

class LumoraTest : public applet_test::AppletTest {
 protected:
  void SetUp() override { lumora = start("Lumora"); }

  // Lumora ignores its keys while no player is found, so a test needs this, or another player,
  // before its first key press.
  void playMusic() { phone().apps().media().playAudio(u"/music/track.mp3"); }

  int32_t var(const std::string& name) { return int32_t(global(lumora, name)); }
  // Writes straight into the applet's own memory, which lets a test begin from a value without
  // pressing keys to reach it. A running effect picks the value up when it next reads the
  // variable.
  void setVar(const std::string& name, int32_t value) { phone().memory().write32(symbolOf(lumora, name), uint32_t(value)); }

  void shortPress(int key) { phone().keys().press(key); }
  void longPress(int key) { phone().keys().event(key, keys::KBD_LONG_PRESS); }

  // Null when the front GUI is not a list menu, so callers check it before use.
  fw::ListMenu* menu() { return dynamic_cast<fw::ListMenu*>(phone().guis().front()); }
  fw::Book* menuBook() { return phone().books().byName("Lumora"); }

  // The menu key is a toggle: called with the menu already open, this would close it and fail the
  // assertion. The ASSERT leaves only this helper, and the calling test goes on.
  void openMenu() {
    shortPress(kMenuKey);
    ASSERT_NE(menu(), nullptr);
  }

  // Moves the cursor to the entry and selects it (the menu must be open).
  void choose(Entry entry) {
    // The loop below presses only Down, so an entry above the cursor is reached only by coming
    // round from the end of the list. Selecting an entry leaves the menu open, which is why tests
    // can call choose() several times in a row.
    ASSERT_NE(menu(), nullptr);
    while (menu()->cursor() != entry) shortPress(int(keys::KEY_DOWN));
    shortPress(int(keys::KEY_ENTER));
  }
  // Ends with the menu closed and the effect still running, as closing the menu does not stop
  // effects.
  void chooseFromMenu(Entry entry) {
    openMenu();
    choose(entry);
    shortPress(kMenuKey);
  }

  // The soft-key actions: the options list holds "switch off" (action 1), then "without menu" (3).
  void switchKeyMode() {
    openMenu();
    shortPress(int(keys::KEY_LEFT_SOFT));
    // The cursor starts on "switch off"; one step down reaches "without menu". Leaving this press
    // out would unload the applet.
    shortPress(int(keys::KEY_DOWN));
    shortPress(int(keys::KEY_ENTER));
    shortPress(kMenuKey);
  }
  // Needs no closing press: the action unloads the applet and its menu goes with it.
  void switchOff() {
    openMenu();
    shortPress(int(keys::KEY_LEFT_SOFT));
    shortPress(int(keys::KEY_ENTER));
  }

  // Counts only armed timers. A stopped effect may keep its timer object, so the number of owned
  // timers would say nothing about what is running.
  int pendingTimers() {
    int pending = 0;
    for (auto* timer : phone().timers().ownedBy(lumora)) pending += timer->pending();
    return pending;
  }

  // (time since `since`, first argument) of every call of a service made since `from`.
  std::vector<std::pair<uint64_t, int64_t>> callTimes(std::string_view service, size_t from, uint64_t since) {
    // Take `from` and `since` at the same moment: the times are unsigned, so a call made before
    // `since` would wrap to a huge number. The argument goes through int32_t so that a negative
    // one keeps its sign.
    std::vector<std::pair<uint64_t, int64_t>> found;
    for (auto& record : calls(service, from))
      found.emplace_back(record["t"].get<uint64_t>() - since, int64_t(int32_t(record["args"][0].get<uint32_t>())));
    return found;
  }

  // Set anew by each start(). After the off action it names a module that is no longer loaded.
  fw::ModuleId lumora = 0;
};

// ---- the player check ----

TEST_F(LumoraTest, KeysDoNothingWithoutAPlayer) {
  for (int key : {kMenuKey, kDiez, kZero, kDisplayKey, kSmoothKey}) {
    shortPress(key);
    longPress(key);
  }
  EXPECT_EQ(menuBook(), nullptr);
  EXPECT_EQ(var("level"), 0);
  EXPECT_EQ(var("vi"), 0);
  // A key that was not kept goes on to the phone, so without a player Lumora must not swallow any
  // of them.
  for (auto& record : records("key")) EXPECT_FALSE(record["kept"].get<bool>()) << record.dump();
  EXPECT_EQ(pendingTimers(), 0);
}

TEST_F(LumoraTest, EachPlayerEnablesTheKeysAndTheCheckStopsAtTheFirstFound) {
  struct Case {
    const char* player;
    void (*on)(fw::apps::MediaPlayers&);
    // The list grows from case to case because the search runs in a fixed order: finding the radio
    // means the audio player was looked for first and not found.
    std::vector<std::string> looked;  // the names compared, in order
  };
  const Case cases[] = {
      {"audio", [](auto& m) { m.playAudio(u"/a.mp3"); }, {"AudioPlayerBook"}},
      {"radio", [](auto& m) { m.radioOn(1012); }, {"AudioPlayerBook", "FmRadio_Book"}},
      {"video", [](auto& m) { m.startVideo(); }, {"AudioPlayerBook", "FmRadio_Book", "MediaPlayer_Video_Book"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    auto& media = phone().apps().media();
    c.on(media);
    size_t from = mark();
    phone().keys().event(kMenuKey, keys::KBD_SHORT_PRESS);
    EXPECT_NE(menuBook(), nullptr);
    std::vector<std::string> looked;
    for (auto& call : calls("StrCompare", from)) {
      std::string wanted = call["args"][1].get<std::string>();
      // One wanted name may be compared with several books in a row, so repeats are folded: audio,
      // audio, radio becomes audio, radio.
      if (looked.empty() || looked.back() != wanted) looked.push_back(wanted);
    }
    EXPECT_EQ(looked, c.looked);
    shortPress(kMenuKey);
    // All three players are stopped so that the next case starts with none. Audio left running
    // would end the radio case's search at its first name.
    media.stopAudio();
    media.radioOff();
    media.stopVideo();
  }
}

// ---- the menu key ----

TEST_F(LumoraTest, MenuKeyOpensAndClosesOnlyOnAShortPress) {
  playMusic();
  for (uint32_t mode : {keys::KBD_LONG_PRESS, keys::KBD_REPEAT, keys::KBD_SHORT_RELEASE}) phone().keys().event(kMenuKey, mode);
  EXPECT_EQ(menuBook(), nullptr);

  size_t from = mark();
  shortPress(kMenuKey);
  ASSERT_NE(menu(), nullptr);
  EXPECT_TRUE(records("key", from)[0]["kept"].get<bool>());
  // The applet keeps the address of its open book here and sets it to 0 on closing, whichever way
  // the menu is closed.
  EXPECT_EQ(uint32_t(var("bman_book")), menuBook()->record);

  shortPress(kMenuKey);
  EXPECT_EQ(menuBook(), nullptr);
  EXPECT_EQ(var("bman_book"), 0);
  shortPress(kMenuKey);
  EXPECT_NE(menuBook(), nullptr);
}

// ---- key modes ----

TEST_F(LumoraTest, MenuModeStepsVibraAndPeriodTogether) {
  playMusic();
  setVar("vi", 100);
  setVar("level", 50);
  // A press adds 250 to vi and 20 to level, but from a level of 100 or more both start over at 100
  // and 20. So the fourth press takes 850 back to 100 because level was 110; from level 20 there
  // are four steps up, and vi gets as far as 1100.
  const std::pair<int, int> steps[] = {{350, 70}, {600, 90}, {850, 110}, {100, 20}, {350, 40},
                                       {600, 60}, {850, 80}, {1100, 100}, {100, 20}};
  for (auto [vi, level] : steps) {
    shortPress(kDiez);
    EXPECT_EQ(var("vi"), vi);
    EXPECT_EQ(var("level"), level);
  }
  // Long presses and the 0 key do nothing in this mode.
  for (int key : {kDiez, kZero, kDisplayKey, kSmoothKey}) longPress(key);
  shortPress(kZero);
  EXPECT_EQ(var("vi"), 100);
  EXPECT_EQ(var("level"), 20);
  // Stepping the values starts no effect.
  EXPECT_EQ(pendingTimers(), 0);
}

TEST_F(LumoraTest, DirectModeStepsPeriodAndVibraApart) {
  playMusic();
  switchKeyMode();
  // nomenu is 2 in direct mode and 1 in menu mode.
  EXPECT_EQ(var("nomenu"), 2);
  setVar("level", 50);
  setVar("vi", 100);
  // From 50 the level passes 110 before it drops to 20; from 20 it peaks at 100. The rule is the
  // one of menu mode, but vi stays as it was.
  for (int level : {70, 90, 110, 20, 40, 60, 80, 100, 20}) {
    shortPress(kDiez);
    EXPECT_EQ(var("level"), level);
  }
  EXPECT_EQ(var("vi"), 100);
  // With its own key vi wraps by its own value, after 1100, and leaves level alone.
  for (int vi : {350, 600, 850, 1100, 100}) {
    shortPress(kZero);
    EXPECT_EQ(var("vi"), vi);
  }
  EXPECT_EQ(var("level"), 20);

  switchKeyMode();  // and back: the mode survives closing and reopening the menu
  EXPECT_EQ(var("nomenu"), 1);
  shortPress(kDiez);
  EXPECT_EQ(var("vi"), 350);
}

TEST_F(LumoraTest, DirectModeLongPressesToggleTheEffects) {
  playMusic();
  switchKeyMode();
  struct Case {
    int key;
    const char* timer;
    const char* flag;
  };
  for (const Case& c : {Case{kDiez, "timer", "flag4"}, Case{kZero, "timerVibra", "flag5"},
                        Case{kDisplayKey, "timerDis", "flag6"}, Case{kSmoothKey, "timerPlavi", "flag7"}}) {
    SCOPED_TRACE(c.flag);
    longPress(c.key);
    EXPECT_EQ(var(c.flag), 1);
    EXPECT_EQ(pendingTimers(), 1);
    // Long enough for every effect to have ticked, the slowest being the display blink at 700 ms,
    // so the second press stops an effect that has already changed the hardware.
    phone().wait(1000);
    longPress(c.key);
    EXPECT_EQ(var(c.flag), 0);
    EXPECT_EQ(pendingTimers(), 0);
  }
  EXPECT_EQ(phone().hardware().torch, 0);
  EXPECT_FALSE(phone().hardware().vibrator.running);
}

TEST_F(LumoraTest, SmoothTorchKeyIsIgnoredWhileTheMenuTorchBlinkRuns) {
  playMusic();
  switchKeyMode();
  chooseFromMenu(kBlinkTorch);
  EXPECT_EQ(var("plv"), 0);
  longPress(kSmoothKey);
  EXPECT_EQ(var("flag7"), 0);
  // The one armed timer is the torch blink's. Both effects drive the torch, so a second timer here
  // would mean they are fighting over it.
  EXPECT_EQ(pendingTimers(), 1);
}

// ---- the effects over time ----

TEST_F(LumoraTest, TorchBlinkFirstChangesAfter100msThenEveryLevelMs) {
  playMusic();
  switchKeyMode();
  size_t from = mark();
  uint64_t t0 = phone().now();
  longPress(kDiez);  // level 50
  phone().wait(301);
  shortPress(kDiez);  // level 70 from the next re-arm
  phone().wait(300);
  // The timer armed at 300 still runs its 50 ms to 350, although level became 70 at 301. The next
  // ticks come 70 ms apart, at 420, 490 and 560; the one due at 630 lies past the 601 ms waited.
  std::vector<std::pair<uint64_t, int64_t>> expected = {{100, 1}, {150, 0}, {200, 1}, {250, 0}, {300, 1},
                                                        {350, 0}, {420, 1}, {490, 0}, {560, 1}};
  EXPECT_EQ(callTimes("SetTorchLevel", from, t0), expected);
  // Every call changes the torch, so the hardware timeline holds the same steps.
  std::vector<std::pair<uint64_t, int64_t>> timeline;
  for (auto& [t, level] : levels(Device::Torch, t0)) timeline.emplace_back(t - t0, level);
  EXPECT_EQ(timeline, expected);
}

TEST_F(LumoraTest, SmoothTorchRampsUpAndDown150msApart) {
  playMusic();
  chooseFromMenu(kSmooth);
  uint64_t t0 = phone().now();
  size_t from = mark();
  // Room for the first tick and 17 more, which makes the 18 values of the ramp: up from 0 to 80 in
  // tens, down to 0, and the first step up again.
  phone().wait(100 + 150 * 17);
  auto ticks = callTimes("SetTorchLevel", from, t0);
  const int ramp[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 70, 60, 50, 40, 30, 20, 10, 0, 10};
  ASSERT_EQ(ticks.size(), std::size(ramp));
  for (size_t i = 0; i < ticks.size(); i++) {
    EXPECT_EQ(ticks[i].second, ramp[i]) << "step " << i;
    EXPECT_EQ(ticks[i].first - ticks[0].first, 150 * i) << "step " << i;
  }
  // The ramp goes on where it stopped.
  chooseFromMenu(kSmooth);
  // Stopping turns the torch off but keeps the ramp's place: the last level was 10 on the way up,
  // so the restart below goes on with 20.
  EXPECT_EQ(phone().hardware().torch, 0);
  from = mark();
  chooseFromMenu(kSmooth);
  phone().wait(100);
  auto resumed = callTimes("SetTorchLevel", from, 0);
  ASSERT_FALSE(resumed.empty());
  EXPECT_EQ(resumed.back().second, 20);
}

TEST_F(LumoraTest, DisplayBlinkAlternatesEvery700ms) {
  playMusic();
  uint64_t t0 = phone().now();
  chooseFromMenu(kBlinkDisplay);
  phone().wait(700 * 4);
  std::vector<std::pair<uint64_t, int>> changes;
  for (auto& [t, level] : levels(Device::Backlight, t0)) changes.emplace_back(t - t0, level);
  // The blink begins by going dark, and its lit half is 30, not the full 100 that returns when it
  // ends.
  std::vector<std::pair<uint64_t, int>> expected = {{700, 0}, {1400, 30}, {2100, 0}, {2800, 30}};
  EXPECT_EQ(changes, expected);
}

// However the display blink stops, dimmed (0) or half-lit (30), the backlight goes back to full.
TEST_F(LumoraTest, AStoppedDisplayBlinkLeavesTheBacklightFull) {
  struct Case {
    const char* how;
    uint64_t ran;  // ms of blinking: 700 leaves it at 0, 1400 at 30
  } cases[] = {{"menu", 700}, {"menu", 1400}, {"key", 700}, {"key", 1400}, {"off action", 700}, {"off action", 1400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " after " + std::to_string(c.ran) + " ms");
    // The off action unloads the applet, so the case after it needs a fresh start.
    if (!loaded(lumora)) lumora = start("Lumora");
    playMusic();
    bool byKey = std::string(c.how) == "key";
    // The display key works only in direct mode. The mode outlives the case, so the loop switches
    // it back at its end.
    if (byKey) switchKeyMode();
    auto toggle = [&] {
      if (byKey) longPress(kDisplayKey);
      else chooseFromMenu(kBlinkDisplay);
    };
    toggle();
    phone().wait(c.ran);
    EXPECT_EQ(phone().hardware().backlight, c.ran == 700 ? 0 : 30);
    if (std::string(c.how) == "off action") switchOff();
    else toggle();
    EXPECT_EQ(phone().hardware().backlight, 100);
    // Spans more than two blink periods, so a tick left armed after the stop would show as a
    // changed backlight.
    phone().wait(2000);
    EXPECT_EQ(phone().hardware().backlight, 100);
    EXPECT_EQ(pendingTimers(), 0);
    if (byKey) switchKeyMode();
  }
  // An off action without a display blink leaves the backlight alone.
  lumora = start("Lumora");
  size_t from = mark();
  // Works without another playMusic() because the music from the loop is still playing; the menu
  // would not open otherwise.
  switchOff();
  EXPECT_TRUE(calls("Backlight", from).empty());
}

TEST_F(LumoraTest, VibraPulsesEvery100msWithTheCurrentVi) {
  playMusic();
  size_t from = mark();
  uint64_t t0 = phone().now();
  chooseFromMenu(kVibra);  // vi is still 0
  phone().wait(260);
  EXPECT_FALSE(phone().hardware().vibrator.running) << "an on-time of 0 leaves the vibrator off";
  EXPECT_TRUE(levels(Device::Vibrator, t0).empty());
  setVar("vi", 600);
  phone().wait(100);
  // The first pulse comes at 50 ms and the others 100 ms apart. vi is read at each pulse, so the
  // 600 written at 260 shows at 350.
  std::vector<std::pair<uint64_t, int64_t>> expected = {{50, 0}, {150, 0}, {250, 0}, {350, 600}};
  EXPECT_EQ(callTimes("Vibrate", from, t0), expected);
  for (auto& call : calls("Vibrate", from)) {
    EXPECT_EQ(call["args"][1], 80);
    EXPECT_EQ(call["args"][2], 0);
  }
  EXPECT_TRUE(phone().hardware().vibrator.running);
  // The pulse begun at 350 would last until 950; stopping the effect at 360 must cut it short.
  chooseFromMenu(kVibra);
  EXPECT_FALSE(phone().hardware().vibrator.running);
}

// ---- the menu ----

TEST_F(LumoraTest, MenuShowsFiveEntriesWithTheSameSecondTextAndItsSoftKeys) {
  playMusic();
  openMenu();
  fw::ListMenu& list = *menu();
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(list.cursor(), 0);
  std::u16string second = list.itemText(0, true);
  EXPECT_TRUE(second.starts_with(u"Lumora\nmenu edition\n"));
  EXPECT_LE(second.size(), 100u);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(list.itemText(i), kEntries[i]);
    EXPECT_EQ(list.itemText(i, true), second);
    EXPECT_TRUE(phone().screen().showsText(kEntries[i]));
  }
  auto softKeys = list.softKeys();
  EXPECT_EQ(softKeys.left, u"Options");
  EXPECT_EQ(softKeys.right, u"Back");
  shortPress(int(keys::KEY_LEFT_SOFT));
  ASSERT_TRUE(list.optionsOpen());
  // switchOff() and switchKeyMode() depend on this order, as they pick the first and the second
  // line blindly.
  EXPECT_EQ(list.optionLabels(), (std::vector<std::u16string>{u"Âûêëþ÷èòü ýëüô", u"Áåç ìåíþ"}));
  // With the options open, Back closes just them; the menu underneath stays.
  shortPress(int(keys::KEY_BACK));
  EXPECT_FALSE(list.optionsOpen());
  EXPECT_NE(menuBook(), nullptr);
}

TEST_F(LumoraTest, EntriesAreToggles) {
  playMusic();
  openMenu();
  choose(kStartAll);
  EXPECT_EQ(var("flag"), 1);
  EXPECT_EQ(var("flag1"), 1);
  EXPECT_EQ(var("flag2"), 1);
  EXPECT_EQ(var("level"), 50);
  EXPECT_EQ(var("vi"), 100);
  // Torch blink, display blink and vibra: "start all" leaves the smooth torch out.
  EXPECT_EQ(pendingTimers(), 3);
  phone().wait(1000);
  choose(kStartAll);
  EXPECT_EQ(pendingTimers(), 0);
  EXPECT_EQ(phone().hardware().torch, 0);
  EXPECT_FALSE(phone().hardware().vibrator.running);

  choose(kBlinkTorch);
  setVar("level", 90);
  choose(kBlinkTorch);  // stops it, and still sets the period
  EXPECT_EQ(var("flag"), 0);
  EXPECT_EQ(var("level"), 50);
  EXPECT_EQ(pendingTimers(), 0);

  choose(kBlinkTorch);
  // A value no key or entry sets, so the 100 read below can only come from the entry itself.
  setVar("vi", 7);
  choose(kSmooth);  // the menu's torch blink holds the smooth torch off: only vi changes
  EXPECT_EQ(var("flag3"), 0);
  EXPECT_EQ(var("vi"), 100);
  EXPECT_EQ(pendingTimers(), 1);
}

TEST_F(LumoraTest, MenuAndKeyToggleShareOneTimerPerEffect) {
  playMusic();
  switchKeyMode();
  longPress(kZero);  // the key toggle starts the vibra pulse
  chooseFromMenu(kVibra);  // the menu's toggle starts it again
  // The key and the menu keep separate flags, so the menu's toggle sees its effect as off and
  // starts it rather than stopping it. Both arm the same timer, which leaves one pending.
  EXPECT_EQ(pendingTimers(), 1);
  size_t from = mark();
  uint64_t t0 = phone().now();
  phone().wait(300);
  // One pulse every 100 ms; two timers would give six calls.
  EXPECT_EQ(callTimes("Vibrate", from, t0).size(), 3u);
}

TEST_F(LumoraTest, BackInactivityAndTheMenuKeyCloseTheMenuButNotTheEffects) {
  playMusic();
  const std::pair<const char*, std::function<void()>> closes[] = {
      {"back", [&] { shortPress(int(keys::KEY_BACK)); }},
      {"right soft key", [&] { shortPress(int(keys::KEY_RIGHT_SOFT)); }},
      {"inactivity", [&] { phone().inactivity().sendNow(); }},
      {"menu key", [&] { shortPress(kMenuKey); }},
  };
  // The effects are started once, before the loop, and have to outlast all four ways of closing.
  openMenu();
  choose(kStartAll);
  shortPress(kMenuKey);
  for (auto& [how, close] : closes) {
    SCOPED_TRACE(how);
    openMenu();
    close();
    EXPECT_EQ(menuBook(), nullptr);
    EXPECT_EQ(var("bman_book"), 0);
    EXPECT_EQ(pendingTimers(), 3);
  }
  EXPECT_TRUE(records("leak").empty());
}

TEST_F(LumoraTest, TheMenuClosesAfterThePhonesIdleTime) {
  const uint64_t idle = phone().profile().inactivityMs;
  playMusic();
  openMenu();
  phone().wait(idle - 1);
  EXPECT_NE(menuBook(), nullptr);
  shortPress(int(keys::KEY_DOWN));  // a key starts the count again
  // Without the restart by the Down key, the menu would close 1 ms into this wait.
  phone().wait(idle - 1);
  EXPECT_NE(menuBook(), nullptr);
  phone().wait(1);
  EXPECT_EQ(menuBook(), nullptr);
}

TEST_F(LumoraTest, OpeningAndClosingTheMenuDoesNotGrowMemory) {
  playMusic();
  // One full round before measuring, so that anything allocated once at the first opening does not
  // count as growth.
  openMenu();
  shortPress(kMenuKey);
  uint32_t heap = phone().heap().usedBytes(), ram = phone().firmwareRam().usedBytes();
  size_t texts = phone().texts().count();
  for (int i = 0; i < 50; i++) {
    openMenu();
    shortPress(int(keys::KEY_DOWN));
    // Alternates the two ways of closing: Back on even rounds, the menu key on odd ones.
    shortPress(i % 2 ? kMenuKey : int(keys::KEY_BACK));
  }
  EXPECT_EQ(phone().heap().usedBytes(), heap);
  EXPECT_EQ(phone().firmwareRam().usedBytes(), ram);
  EXPECT_EQ(phone().texts().count(), texts);
}

TEST_F(LumoraTest, OffActionSilencesEverythingAndUnloads) {
  playMusic();
  openMenu();
  // The smooth torch has to come first: once the menu's torch blink runs, the smooth torch is held
  // off and only three timers would be pending.
  choose(kSmooth);
  choose(kStartAll);
  shortPress(kMenuKey);
  EXPECT_EQ(pendingTimers(), 4);
  phone().wait(1234);
  switchOff();
  EXPECT_FALSE(loaded(lumora));
  EXPECT_EQ(menuBook(), nullptr);
  EXPECT_EQ(phone().hardware().torch, 0);
  EXPECT_FALSE(phone().hardware().vibrator.running);
  EXPECT_EQ(phone().hardware().backlight, 100);
  // The timers themselves must be gone, not just stopped, since the code they would call is
  // unloaded.
  EXPECT_EQ(phone().timers().ownedBy(lumora).size(), 0u);
  EXPECT_TRUE(records("leak").empty());
  EXPECT_TRUE(records("fault").empty());
  // Keys go to the phone as usual afterwards.
  size_t from = mark();
  // The music is still playing, so the key is passed on because the applet is gone and not because
  // the player check failed.
  shortPress(kMenuKey);
  EXPECT_FALSE(records("key", from)[0]["kept"].get<bool>());
}

}  // namespace

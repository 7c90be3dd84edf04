// Orvane and Buzzlet on their real images.
#include <gtest/gtest.h>

#include <set>

#include "emulator/loader.h"
#include "firmware/apps/builtins.h"
#include "firmware/constants.h"
#include "firmware/gui/screen.h"
#include "tests/applets/applet_fixture.h"

namespace {

namespace keys = fw::keys;

// An ordinary key that stands for all the others: Orvane must let it through and Buzzlet must buzz
// on it.
constexpr int kKey = int(keys::KEY_DIGITAL_5);

// Services that make something: a refused start calls none of them.
const std::set<std::string> kCreating = {"MemAlloc", "BookCreate", "SetKeyHook", "SetEventHook", "TimerStart"};

// Serves the tests of both applets through the aliases OrvaneTest and BuzzletTest. What an applet
// did is judged from the trace since a mark and from the phone's books, hooks, boxes and timers.
class KeyHooksTest : public applet_test::AppletTest {
 protected:
  // A set of names, good for asking whether a service was called at all; how often is counted with
  // calls().
  std::set<std::string> servicesCalled(size_t from) {
    std::set<std::string> names;
    for (auto& record : records("call", from)) names.insert(record["svc"].get<std::string>());
    return names;
  }

  // Counts books instead of looking one up, so that a second book of the same name would be
  // noticed.
  int booksNamed(const std::string& name) {
    int n = 0;
    for (fw::Book* book : phone().books().all()) n += book->name == name;
    return n;
  }

  bool vibrating() { return phone().hardware().vibrator.running; }

  // A second start of the applet: refused with its notice, and nothing made.
  void expectRefused(const std::string& applet, const std::u16string& notice, uint32_t timeout) {
    // The first copy must be running already, and no box may have been shown before, since the
    // notice is looked for as the only entry of shown(). Simulated time moves on by `timeout` in
    // here.
    size_t from = mark();
    fw::ModuleId second = start(applet);
    EXPECT_FALSE(loaded(second));
    std::set<std::string> called = servicesCalled(from);
    for (const std::string& service : kCreating) EXPECT_FALSE(called.contains(service)) << service;
    // The refused copy still has to get rid of itself, which it does through a deferred call; the
    // single unload record below is the result.
    EXPECT_TRUE(called.contains("DeferCall"));
    EXPECT_EQ(records("unload", from).size(), 1u);
    EXPECT_TRUE(records("leak", from).empty());

    ASSERT_EQ(phone().boxes().shown().size(), 1u);
    const fw::MessageBox& box = phone().boxes().shown()[0];
    EXPECT_EQ(box.header, fw::kEmptyText);
    EXPECT_EQ(bodyOf(box), notice);
    EXPECT_EQ(box.icon, 0u);
    EXPECT_EQ(box.timeout, timeout);
    // No book owns the notice. It therefore stays open after the module that showed it is gone,
    // until its own timeout.
    EXPECT_EQ(box.owner, 0u);
    auto boxes = records("box", from);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["module"], applet);
    EXPECT_TRUE(boxes[0]["owner"].is_null());

    EXPECT_EQ(booksNamed(applet), 1);
    // Checks both sides of the limit: a notice of 3000 ms is still open at 2999 ms and closed at
    // 3000 ms.
    phone().wait(timeout - 1);
    EXPECT_EQ(phone().boxes().open().size(), 1u);
    phone().wait(1);
    EXPECT_TRUE(phone().boxes().open().empty()) << "the notice closes at its timeout";
  }

  // The author box just shown: its text begins with heading and goes on with a credits line;
  // its owner is the book that sent About, the sessions manager's.
  void expectAuthorBox(const std::u16string& heading) {
    // back() needs a box to be there. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    ASSERT_FALSE(phone().boxes().shown().empty());
    const fw::MessageBox& box = phone().boxes().shown().back();
    std::u16string text = bodyOf(box);
    EXPECT_TRUE(text.starts_with(heading));
    EXPECT_GT(text.size(), heading.size()) << "a credits line follows";
    EXPECT_EQ(box.icon, 0u);
    EXPECT_EQ(box.timeout, 5000u);
    EXPECT_EQ(box.owner, phone().books().sessionsManager());
    EXPECT_EQ(records("box").back()["owner"], "SessionsManagerBook");
  }
};

// ---- Orvane ----

using OrvaneTest = KeyHooksTest;

TEST_F(OrvaneTest, SecondStartIsRefusedAndTheFirstKeepsGuarding) {
  fw::ModuleId first = start("Orvane");
  expectRefused("Orvane", u"Orvane\nis already running", 3000);

  for (uint32_t event : {keys::ONOFFKEY_SHORT_PRESS_EVENT, keys::ONOFFKEY_LONG_PRESS_EVENT}) {
    // One hook for each event, owned by the first copy, shows that the refused start neither added
    // a hook nor replaced one. at() throws if nothing is hooked on the event at all.
    ASSERT_EQ(phone().hooks().eventHooks().at(event).size(), 1u);
    EXPECT_EQ(phone().hooks().eventHooks().at(event)[0].owner, first);
  }
  phone().keys().power(true);
  EXPECT_TRUE(phone().poweredOn());
}

TEST_F(OrvaneTest, OnOffKeyIsTakenWhileOtherKeysStillWork) {
  fw::ModuleId orvane = start("Orvane");
  // Buzzlet is the witness here: if Orvane took ordinary keys, the press at the end would not make
  // it buzz.
  start("Buzzlet");
  for (bool longPress : {false, true}) {
    SCOPED_TRACE(longPress ? "long press" : "short press");
    size_t from = mark();
    phone().keys().power(longPress);
    auto events = records("event", from);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["name"], longPress ? "ONOFFKEY_LONG_PRESS_EVENT" : "ONOFFKEY_SHORT_PRESS_EVENT");
    // "Taken" means the event stops at the hook, so neither of the firmware's own actions follows:
    // no power menu and no switching off.
    EXPECT_EQ(events[0]["taken"], true);
    EXPECT_TRUE(phone().poweredOn());
    EXPECT_FALSE(phone().keys().powerMenuOpen());
  }

  // Orvane hooks no key and no other event.
  for (auto& hook : phone().hooks().keyHooks()) EXPECT_NE(hook.owner, orvane);
  std::set<uint32_t> hooked;
  for (auto& [code, hooks] : phone().hooks().eventHooks())
    for (auto& hook : hooks)
      if (hook.owner == orvane) hooked.insert(code);
  // Comparing the whole set catches a missing hook as well as one on any further event.
  EXPECT_EQ(hooked, (std::set<uint32_t>{keys::ONOFFKEY_SHORT_PRESS_EVENT, keys::ONOFFKEY_LONG_PRESS_EVENT}));

  phone().keys().press(kKey);
  EXPECT_TRUE(vibrating()) << "Buzzlet still buzzes";
}

TEST_F(OrvaneTest, AuthorBoxIsOwnedByTheSessionsManagerAndItsHandlerReturns1) {
  start("Orvane");
  ASSERT_TRUE(phone().about("Orvane"));
  expectAuthorBox(u"Orvane\nv1.4\n");
  // The handler is called directly because about() doesn't show what it returns. It shows a second
  // author box, hence the two open ones.
  EXPECT_EQ(callPageHandler("Orvane", keys::AUTHOR_INFO_EVENT), 1u);
  EXPECT_EQ(phone().boxes().open().size(), 2u);
  // Both boxes opened at the same simulated time, so one wait of 5000 ms closes both.
  phone().wait(5000);
  EXPECT_TRUE(phone().boxes().open().empty());
}

TEST_F(OrvaneTest, RequestToEndItChangesNothing) {
  fw::ModuleId orvane = start("Orvane");
  // Orvane's page has no entry for the event. The request itself still succeeds, but no guest code
  // runs and the book, the module and the hooks stay.
  EXPECT_EQ(pageHandler("Orvane", keys::TERMINATE_EVENT), 0u);
  size_t from = mark();
  ASSERT_TRUE(phone().terminate("Orvane"));
  EXPECT_TRUE(loaded(orvane));
  EXPECT_EQ(booksNamed("Orvane"), 1);
  EXPECT_TRUE(records("call", from).empty()) << "no code of Orvane ran";
  EXPECT_TRUE(records("unload", from).empty());
  phone().keys().power(true);
  EXPECT_TRUE(phone().poweredOn());
}

// The counterpart of the tests above: with only Buzzlet running, both presses have their normal
// effect, so it is Orvane that holds them back.
TEST_F(OrvaneTest, WithoutItTheOnOffKeyReachesTheFirmware) {
  start("Buzzlet");
  phone().keys().power(false);
  EXPECT_TRUE(phone().keys().powerMenuOpen()) << "a short press opens the power menu";
  phone().keys().press(int(keys::KEY_BACK));
  EXPECT_FALSE(phone().keys().powerMenuOpen());

  size_t from = mark();
  phone().keys().power(true);
  EXPECT_FALSE(phone().poweredOn()) << "a long press powers the phone off";
  auto states = records("phone", from);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["state"], "off");
}

// ---- Buzzlet ----

using BuzzletTest = KeyHooksTest;

// The refusal notice reads in CP1251: "Меньше запуск щелкай !!!!!!".
std::u16string fromCp1251Letters(std::u16string_view cyrillic) {
  // Moves the 64 letters from А to я, U+0410 to U+044F, onto the units 0xC0 to 0xFF and leaves
  // other characters alone. М is U+041C, 12 places after А, and becomes 0xCC.
  std::u16string units;
  for (char16_t c : cyrillic) units.push_back(c >= u'А' && c <= u'я' ? char16_t(c - u'А' + 0xC0) : c);
  return units;
}

TEST_F(BuzzletTest, SecondStartIsRefusedAndTheFirstStillBuzzes) {
  fw::ModuleId first = start("Buzzlet");
  expectRefused("Buzzlet", fromCp1251Letters(u"Меньше запуск щелкай !!!!!!"), 5000);

  // The refused copy must leave the hook list as it was, or one key event would be handled twice.
  ASSERT_EQ(phone().hooks().keyHooks().size(), 1u);
  EXPECT_EQ(phone().hooks().keyHooks()[0].owner, first);
  phone().keys().press(kKey);
  EXPECT_TRUE(vibrating());
  phone().wait(100);
  EXPECT_FALSE(vibrating());
}

TEST_F(BuzzletTest, AuthorBoxStepsTheLevelPassedToVibrate) {
  fw::ModuleId buzzlet = start("Buzzlet");
  EXPECT_EQ(global(buzzlet, "level"), 0u);
  // Each showing of the author box flips the level between 0 and 50, beginning at 0, so three
  // showings give 50, 0 and 50.
  for (uint32_t expected : {50u, 0u, 50u}) {
    SCOPED_TRACE(expected);
    ASSERT_TRUE(phone().about("Buzzlet"));
    expectAuthorBox(u"Buzzlet_v.2\n");
    EXPECT_EQ(global(buzzlet, "level"), expected);
    size_t from = mark();
    phone().keys().event(kKey, keys::KBD_SHORT_PRESS);
    auto vibrate = calls("Vibrate", from);
    // At level 0 Vibrate is still called, with 0 as its second argument; only the value differs.
    ASSERT_EQ(vibrate.size(), 1u);
    EXPECT_EQ(vibrate[0]["args"], (fw::Json{30, expected, 0}));
    // Lets the stop timer run out, so the next pass starts with the vibrator at rest.
    phone().wait(100);
  }
  // The fourth showing takes the level from 50 back to 0. The handler answers 0, where Orvane's
  // answers 1 for the same event.
  EXPECT_EQ(callPageHandler("Buzzlet", keys::AUTHOR_INFO_EVENT), 0u);
  EXPECT_EQ(global(buzzlet, "level"), 0u);
}

TEST_F(BuzzletTest, BurstOfKeyEventsStopsTheVibrator100msAfterTheLast) {
  start("Buzzlet");
  uint64_t first = phone().now();
  // Five events 30 ms apart fall at 0, 30, 60, 90 and 120 ms, so the vibrator must stop at 220 ms.
  const uint32_t modes[] = {keys::KBD_SHORT_PRESS, keys::KBD_SHORT_RELEASE, keys::KBD_SHORT_PRESS,
                            keys::KBD_SHORT_RELEASE, keys::KBD_SHORT_PRESS};
  size_t from = mark();
  for (size_t i = 0; i < std::size(modes); i++) {
    if (i) phone().wait(30);
    phone().keys().event(kKey, modes[i]);
    // Each event has to replace the running timer. Were an older one left, it would fire 100 ms
    // after its own event and cut the buzz short.
    EXPECT_EQ(phone().timers().pendingCount(), 1u) << "one stop timer at a time";
  }
  uint64_t last = phone().now();
  EXPECT_EQ(calls("Vibrate", from).size(), std::size(modes)) << "each event restarts the buzz";
  phone().wait(99);
  EXPECT_TRUE(vibrating());
  phone().wait(1);
  EXPECT_FALSE(vibrating());
  using Levels = std::vector<std::pair<uint64_t, int>>;
  // Five calls of Vibrate give only two level changes: on at the first event, off 100 ms after the
  // last, with no gap between.
  EXPECT_EQ(levels(fw::Device::Vibrator), (Levels{{first, 1}, {last + 100, 0}}));
  int fires = 0;
  for (auto& timer : records("timer", from)) fires += timer["op"] == "fire";
  EXPECT_EQ(fires, 1);
}

TEST_F(BuzzletTest, EveryPressKindBuzzesAndTheKeyGoesOnToTheFirmware) {
  start("Buzzlet");
  int firmwareSaw = 0;
  // Stands behind the applet's hook and counts the events that get through; returning false leaves
  // them to the rest of the firmware.
  phone().keys().addHandler([&](int, uint32_t) {
    firmwareSaw++;
    return false;
  });
  for (uint32_t mode : {keys::KBD_SHORT_PRESS, keys::KBD_LONG_PRESS, keys::KBD_REPEAT, keys::KBD_SHORT_RELEASE,
                        keys::KBD_LONG_RELEASE}) {
    SCOPED_TRACE(mode);
    size_t from = mark();
    phone().keys().event(kKey, mode);
    EXPECT_TRUE(vibrating());
    EXPECT_EQ(calls("Vibrate", from).size(), 1u);
    phone().wait(100);
    EXPECT_FALSE(vibrating());
  }

  // A held key: press, long press, repeats and release each buzz.
  size_t from = mark();
  phone().hold(kKey, 1200);
  auto events = records("key", from);
  EXPECT_GE(events.size(), 4u);
  EXPECT_EQ(calls("Vibrate", from).size(), events.size());
  for (auto& event : events) EXPECT_EQ(event["kept"], false);
  // Five from the loop above plus those of the held key, so no event was kept back.
  EXPECT_EQ(size_t(firmwareSaw), 5 + events.size());
}

TEST_F(BuzzletTest, LockedKeypadOrKeyCodeZeroGivesNoBuzz) {
  start("Buzzlet");
  struct Case { const char* what; int key; bool locked; };
  for (const Case& c : {Case{"keypad locked", kKey, true}, Case{"key code 0", 0, false}}) {
    SCOPED_TRACE(c.what);
    phone().setKeyLock(c.locked);
    size_t from = mark();
    phone().keys().press(c.key);
    phone().hold(c.key, 1000);
    size_t events = records("key", from).size();
    EXPECT_GE(events, 5u);
    // The lock is asked about for every event, with key code 0 too, so neither case is silent
    // merely because the hook didn't run.
    EXPECT_EQ(calls("IsKeyLocked", from).size(), events) << "the hook still sees every event";
    EXPECT_TRUE(calls("Vibrate", from).empty());
    EXPECT_TRUE(records("timer", from).empty());
    EXPECT_TRUE(levels(fw::Device::Vibrator).empty());
  }
  // Shows that the silence came from the lock and the key code: the same applet buzzes again once
  // the keypad is open.
  phone().setKeyLock(false);
  phone().keys().press(kKey);
  EXPECT_TRUE(vibrating());
}

TEST_F(BuzzletTest, ClosingWhileBuzzingStopsTheVibratorAtOnce) {
  fw::ModuleId buzzlet = start("Buzzlet");
  phone().keys().press(kKey);
  ASSERT_TRUE(vibrating());
  uint64_t closedAt = phone().now();
  size_t from = mark();
  ASSERT_TRUE(phone().terminate("Buzzlet"));

  EXPECT_FALSE(vibrating());
  // The drop to level 0 carries the time of the close itself, so it comes from the teardown and
  // not from the stop timer 100 ms later.
  EXPECT_EQ(levels(fw::Device::Vibrator).back(), (std::pair<uint64_t, int>{closedAt, 0}));
  EXPECT_EQ(phone().timers().pendingCount(), 0u);
  EXPECT_EQ(phone().books().byName("Buzzlet"), nullptr);
  EXPECT_TRUE(phone().hooks().keyHooks().empty());
  EXPECT_FALSE(loaded(buzzlet));
  EXPECT_TRUE(records("leak", from).empty());

  // Well past the 100 ms of the stop timer. Had it survived the close, it would have fired into a
  // module that is gone.
  phone().wait(500);
  phone().keys().press(kKey);
  EXPECT_FALSE(vibrating());
  for (auto& timer : records("timer", from)) EXPECT_NE(timer["op"], "fire");
  EXPECT_TRUE(calls("Vibrate", from).empty());
}

TEST_F(BuzzletTest, TheAuthorBoxOutlivesAClose) {
  start("Buzzlet");
  ASSERT_TRUE(phone().about("Buzzlet"));
  phone().wait(1000);
  ASSERT_TRUE(phone().terminate("Buzzlet"));
  EXPECT_EQ(booksNamed("Buzzlet"), 0);
  ASSERT_EQ(phone().boxes().open().size(), 1u) << "the box is the sessions manager's, not Buzzlet's";
  // 1000 + 3999 + 1 ms are the 5000 ms of the author box, counted from its showing and not from
  // the close.
  phone().wait(3999);
  EXPECT_EQ(phone().boxes().open().size(), 1u);
  phone().wait(1);
  EXPECT_TRUE(phone().boxes().open().empty()) << "it closes at its own timeout";
  EXPECT_TRUE(records("leak").empty());
}

TEST_F(BuzzletTest, TerminateHandlerReturns1AndTheModuleGoesAfterIt) {
  fw::ModuleId buzzlet = start("Buzzlet");
  size_t from = mark();
  // The handler must still be able to return its value, so the module can't go while it runs; the
  // unload waits until the call is over.
  EXPECT_EQ(callPageHandler("Buzzlet", keys::TERMINATE_EVENT), 1u);
  EXPECT_FALSE(loaded(buzzlet));
  EXPECT_TRUE(records("leak", from).empty());

  // The unload follows the handler's BookFree, whose close callback queued it.
  std::vector<std::string> order;
  for (size_t i = from; i < trace().size(); i++) {
    const fw::Json& r = trace()[i];
    if (r["kind"] == "unload") order.push_back("unload");
    else if (r["kind"] == "call" && (r["svc"] == "BookFree" || r["svc"] == "DeferCall")) order.push_back(r["svc"]);
  }
  // DeferCall stands before BookFree because it is made by the close callback, inside BookFree,
  // and the outer call is recorded after it.
  EXPECT_EQ(order, (std::vector<std::string>{"DeferCall", "BookFree", "unload"}));
}

TEST_F(BuzzletTest, CloseCallbackWithNullBookDoesNothing) {
  fw::ModuleId buzzlet = start("Buzzlet");
  size_t from = mark();
  // The callback is called directly with 0 as its book. It must return before using any service:
  // an unload queued here would end a module that is still in use.
  call(buzzlet, "onCloseMYBook", {0});
  EXPECT_TRUE(records("call", from).empty());
  EXPECT_TRUE(loaded(buzzlet));
  phone().keys().press(kKey);
  EXPECT_TRUE(vibrating());
}

// ---- a phone switched off ----

// Switched off by a long press, the phone starts nothing; held again, it switches on as after a
// fresh start: standby, no module, nothing reported as left behind, folder 22 as it was.
TEST_F(BuzzletTest, ALongPressSwitchesAPhoneThatIsOffBackOn) {
  writeFile("kept.txt", "still here");
  fw::ModuleId buzzlet = start("Buzzlet");
  ASSERT_TRUE(phone().about("Buzzlet"));
  // The key stays down across the switch-off, to check that a press from before has no effect on
  // the phone after it is switched on.
  phone().keys().down(kKey);
  phone().keys().power(true);
  ASSERT_FALSE(phone().poweredOn());
  phone().wait(20000);  // past the idle times: a phone that is off runs none of them
  EXPECT_THROW(start("Orvane"), emu::LoadError);
  // The one module is Buzzlet: switching off doesn't unload it, and it is gone only after the
  // phone is switched on again.
  EXPECT_EQ(phone().modules().alive().size(), 1u) << "nothing more was loaded";
  phone().keys().power(false);
  EXPECT_FALSE(phone().poweredOn()) << "a brief press leaves it off";
  auto& keys = phone().keys();
  keys.powerDown();  // held, as on the page: it switches on at the release of a long press
  // 799 ms is the longest hold that still counts as short; the 800 ms below is the shortest that
  // counts as long.
  phone().wait(799);
  EXPECT_EQ(keys.powerUp(), fw::KeyInput::Release::Short);
  EXPECT_FALSE(phone().poweredOn());

  // The records checked from here on are those of the switch-on alone, so the "phone" record at
  // index 0 must be the "on" one.
  size_t from = mark();
  keys.powerDown();
  phone().wait(800);
  // Reaching the 800 ms isn't enough; the phone switches on only when the key is let go.
  EXPECT_FALSE(phone().poweredOn());
  EXPECT_EQ(keys.powerUp(), fw::KeyInput::Release::Long);
  ASSERT_TRUE(phone().poweredOn());
  EXPECT_FALSE(loaded(buzzlet));
  EXPECT_TRUE(phone().modules().alive().empty());
  EXPECT_TRUE(records("leak", from).empty());
  EXPECT_TRUE(phone().hooks().keyHooks().empty());
  EXPECT_TRUE(phone().boxes().open().empty());
  EXPECT_EQ(phone().books().all().size(), 2u) << "standby and the sessions manager";
  EXPECT_EQ(phone().hardware().backlight, 100);
  EXPECT_FALSE(vibrating());
  EXPECT_TRUE(phone().screen().showsText(u"Tessera")) << "standby shows";
  EXPECT_EQ(records("phone", from).at(0)["state"], "on");
  std::ifstream kept(folder22() / "kept.txt");
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "still here");

  // It works as before: the screensaver comes after the idle time, a new start buzzes, the
  // old held key is gone.
  phone().wait(phone().profile().idleMs);
  EXPECT_TRUE(phone().apps().screensaver().up());
  // Lets go of the key pressed before the switch-off; the late release must do no harm.
  phone().keys().up(kKey);
  start("Buzzlet");
  phone().keys().press(kKey);
  EXPECT_TRUE(vibrating());
  EXPECT_TRUE(records("fault").empty());
}

}  // namespace

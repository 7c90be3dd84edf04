// Noctavo's start: its checks and their messages, the resident book and hooks, and the way out.
#include <cctype>
#include <set>

#include "tests/applets/noctavo_fixture.h"

namespace {

using namespace noctavo_test;
namespace keys = fw::keys;

// The set lists the service numbers the phone lacks, and settingsFile tells whether Noctavo.ini is
// written. A row that breaks two things at once pins the order of the checks, since just one
// message may appear.
struct Refusal {
  const char* what;
  std::set<uint32_t> without;
  bool settingsFile;
  const char16_t* message;
};
// Test names show the case, not its bytes.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.what; }


class NoctavoStartTest : public NoctavoTest, public ::testing::WithParamInterface<Refusal> {};

// Each failing check alone gives its own message, and the first check in table order wins.
const Refusal kRefusals[] = {
    {"time format", {0x1BD}, true, u"TimeFormat Function 1BD not found.\nClosing elf."},
    {"time format before the file", {0x1BD}, false, u"TimeFormat Function 1BD not found.\nClosing elf."},
    {"date format", {0x1BC}, true, u"DateFormat Function 1BC not found.\nClosing elf."},
    {"settings file", {}, false, u"Noctavo.ini not found.\nClosing elf."},
    {"date text", {0x1BE}, true, u"Date2ID Function 1BE not found.\nClosing elf."},
    {"chip id", {0x24E}, true, u"GetChipID Function 24E not found.\nClosing elf."},
    {"backlight", {0x16F}, true, u"Backlight Function 16F not found.\nClosing elf."},
    {"chip id before backlight", {0x24E, 0x16F}, true, u"GetChipID Function 24E not found.\nClosing elf."},
};

TEST_P(NoctavoStartTest, FailedCheckShowsOnlyItsMessageAndLeavesNothingBehind) {
  const Refusal& refusal = GetParam();
  profile.without = refusal.without;
  if (refusal.settingsFile) settings(kSettings);
  // start() is called directly because startNoctavo() would write the missing settings file and
  // expect the applet to stay loaded.
  fw::ModuleId id = start("Noctavo");

  EXPECT_FALSE(loaded(id));
  ASSERT_EQ(phone().boxes().shown().size(), 1u);
  const fw::MessageBox& box = phone().boxes().shown()[0];
  EXPECT_EQ(bodyOf(box), refusal.message);
  EXPECT_EQ(box.header, fw::kEmptyText);
  EXPECT_EQ(box.icon, 0xFFFFu);
  EXPECT_EQ(box.timeout, 2000u);
  // The box has no owner, so it can stay up for its 2000 ms although the module that raised it is
  // already unloaded.
  EXPECT_EQ(box.owner, 0u);
  EXPECT_EQ(phone().books().byName(kBookName), nullptr);
  EXPECT_TRUE(phone().hooks().keyHooks().empty());
  EXPECT_TRUE(phone().hooks().eventHooks().empty());
  EXPECT_TRUE(records("leak").empty());
  EXPECT_EQ(records("unload").size(), 1u);
  // Neither service may even have been called: all checks come before the first hook and the book,
  // so a refusal has nothing to undo.
  EXPECT_TRUE(calls("SetEventHook").empty());
  EXPECT_TRUE(calls("BookCreate").empty());
}

INSTANTIATE_TEST_SUITE_P(Checks, NoctavoStartTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) {
                           std::string name;
                           // Spaces are not allowed in a test name, so "chip id" becomes chip_id.
                           // The cast keeps isalnum from receiving a negative char, for which its
                           // behaviour is undefined.
                           for (char c : std::string(info.param.what)) name += std::isalnum(uint8_t(c)) ? c : '_';
                           return name;
                         });

TEST_F(NoctavoTest, SecondStartIsRefusedAndTheFirstKeepsItsScreen) {
  startNoctavo();
  size_t from = mark();
  // The first instance stays resident, so this start must find it and give up. noctavo_ still
  // holds the first module, because startNoctavo() is not used for the second.
  fw::ModuleId second = start("Noctavo");
  EXPECT_FALSE(loaded(second));
  ASSERT_EQ(phone().boxes().shown().size(), 1u);
  EXPECT_EQ(bodyOf(phone().boxes().shown()[0]), u"Noctavo is already running.\nClosing elf.");
  EXPECT_TRUE(records("leak", from).empty());
  EXPECT_EQ(phone().hooks().keyHooks().size(), 1u);

  screensaver();
  // Passes are recognised by module name, which both instances share. Exactly one pass therefore
  // also shows that the second one draws nothing.
  EXPECT_EQ(passes(from).size(), 1u) << "the running instance still draws the screensaver";
}

// The event is the code under which the chip's firmware announces the screensaver, and lockAndMute
// tells whether the key-lock and mute icons apply. The chip 0x1234 checks that an id outside the
// first group gets 0x851 and no such icons.
struct Chip {
  uint32_t id, event;
  bool lockAndMute;
};
// Test names show the case, not its bytes.
void PrintTo(const Chip& c, std::ostream* out) { *out << "chip 0x" << std::hex << c.id; }


class NoctavoChipTest : public NoctavoTest, public ::testing::WithParamInterface<Chip> {};

TEST_P(NoctavoChipTest, ResidentWithThreeHooksUnderTheChipsEvent) {
  profile.chip = GetParam().id;
  startNoctavo();
  fw::Book* book = phone().books().byName(kBookName);
  ASSERT_NE(book, nullptr);
  // The page begins with a pointer to its name, so two reads lead from the book's page to the
  // text.
  EXPECT_EQ(phone().memory().readString8(phone().memory().read32(book->page)), "NV_BasePage");
  EXPECT_EQ(phone().hooks().keyHooks().size(), 1u);
  ASSERT_EQ(phone().hooks().eventHooks().size(), 2u);
  EXPECT_TRUE(phone().hooks().eventHooks().contains(GetParam().event));
  EXPECT_TRUE(phone().hooks().eventHooks().contains(keys::RETURN_TO_STANDBY_EVENT));
  EXPECT_EQ(int32("hook_ev"), int32_t(GetParam().event));
  EXPECT_EQ(byte("addlock"), GetParam().lockAndMute);
  EXPECT_EQ(byte("addmute"), GetParam().lockAndMute);
  // Width and height are kept as the last coordinate, 239 for 240 pixels. The marquee starts at
  // half of that, 239 / 2 = 119.
  EXPECT_EQ(int32("DISPLAY_WIDTH"), 239);
  EXPECT_EQ(int32("DISPLAY_HEIGHT"), 319);
  EXPECT_EQ(int32("ScrollInd"), 119);
  EXPECT_EQ(byte("LANG"), 1);

  // The screen-lock services come between the event hooks and the key hook.
  std::vector<std::string> order;
  // The whole trace since the phone came up is read, and other services are left out, so calls
  // added between these five do not disturb the comparison.
  for (auto& call : records("call")) {
    std::string svc = call["svc"];
    if (svc == "SetEventHook" || svc == "SetKeyHook" || svc == "GetScreenLockState" || svc == "SetScreenLockState")
      order.push_back(svc);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"SetEventHook", "SetEventHook", "GetScreenLockState",
                                             "SetScreenLockState", "SetKeyHook"}));
}

INSTANTIATE_TEST_SUITE_P(Chips, NoctavoChipTest,
                         ::testing::Values(Chip{0x8040, 0x7BB, true}, Chip{0x7100, 0x7BB, true}, Chip{0x8000, 0x7BB, true},
                                           Chip{0x9900, 0x851, false}, Chip{0x1234, 0x851, false}));

TEST_F(NoctavoTest, ActivationCodeOfTheChipIsTheOneTheFirmwareRaises) {
  profile.chip = 0x9900;
  startNoctavo();
  size_t from = mark();
  screensaver();
  auto events = records("event", from);
  ASSERT_FALSE(events.empty());
  // The first event after the mark is the one activation raises. Together with the single pass it
  // shows that Noctavo hooked the same code the firmware sends.
  EXPECT_EQ(events[0]["code"], 0x851);
  EXPECT_EQ(passes(from).size(), 1u);
}

// The services that the applet may do without: it starts, draws and ends as usual, and calls
// none of those the phone lacks.
TEST_F(NoctavoTest, WithoutAnOptionalServiceItStillStartsDrawsAndEnds) {
  // The screen-lock state is passed on only when both 0x131 and 0x132 exist; lacking either one,
  // SetScreenLockState must not be called. Lacking 0x287 changes LANG to 0 and leaves the screen
  // lock alone.
  struct Case {
    std::set<uint32_t> without;
    uint8_t lang;        // day names from the firmware's texts
    bool screenLock;     // the screen-lock state passed on
  } cases[] = {
      {{0x131}, 1, false},
      {{0x132}, 1, false},
      {{0x131, 0x132}, 1, false},
      {{0x287}, 0, true},
      {{0x131, 0x132, 0x287}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.without));
    // Each case needs a new phone with an empty trace, because the SetScreenLockState calls are
    // counted from its beginning. The missing services must be set before the start, which looks
    // for them.
    newPhone();
    profile.without = c.without;
    startNoctavo();
    EXPECT_EQ(byte("LANG"), c.lang);
    EXPECT_EQ(phone().hooks().keyHooks().size(), 1u);
    EXPECT_EQ(calls("SetScreenLockState").size(), c.screenLock ? 1u : 0u);
    size_t from = mark();
    screensaver();
    EXPECT_EQ(passes(from).size(), 1u);
    ASSERT_TRUE(phone().terminate(kBookName));
    EXPECT_FALSE(loaded(noctavo()));
    EXPECT_TRUE(phone().faultLog().empty());
    EXPECT_TRUE(records("leak").empty());
  }
}

TEST_F(NoctavoTest, AuthorBoxNamesTheAppletAndItsVersion) {
  startNoctavo();
  ASSERT_TRUE(phone().about(kBookName));
  ASSERT_EQ(phone().boxes().shown().size(), 1u);
  const fw::MessageBox& box = phone().boxes().shown()[0];
  EXPECT_TRUE(bodyOf(box).starts_with(u"Noctavo v1.06Debug \n"));
  // The text after the version line is left open; the test asks only that something follows it.
  EXPECT_GT(bodyOf(box).size(), std::u16string(u"Noctavo v1.06Debug \n").size());
  EXPECT_EQ(box.icon, 0xFFFFu);
  EXPECT_EQ(box.timeout, 2000u);
  EXPECT_EQ(box.owner, phone().books().sessionsManager()) << "the sender of About owns it";
  // It outlives a Close, up to its own timeout.
  phone().wait(1000);
  // Half of the box's 2000 ms has passed here. Noctavo is unloaded, the box stays because it
  // belongs to the sessions manager, and the second wait completes its time.
  ASSERT_TRUE(phone().terminate(kBookName));
  EXPECT_FALSE(loaded(noctavo()));
  EXPECT_EQ(phone().boxes().open().size(), 1u);
  phone().wait(1000);
  EXPECT_TRUE(phone().boxes().open().empty());
}

TEST_F(NoctavoTest, TerminatedWhileRefreshingItRemovesHooksAndTimerAndUnloadsCleanly) {
  startNoctavo();
  screensaver();
  // Refreshes come once a second, so 2500 ms ends between two of them, with one timer waiting for
  // the next.
  phone().wait(2500);
  EXPECT_EQ(pendingTimersOfNoctavo(), 1u);

  size_t from = mark();
  ASSERT_TRUE(phone().terminate(kBookName));
  EXPECT_FALSE(loaded(noctavo()));
  EXPECT_EQ(phone().books().byName(kBookName), nullptr);
  EXPECT_TRUE(phone().hooks().keyHooks().empty());
  EXPECT_TRUE(phone().hooks().eventHooks().empty());
  EXPECT_TRUE(records("leak", from).empty());
  EXPECT_EQ(records("unload", from).size(), 1u);
  auto stops = records("timer", from);
  ASSERT_FALSE(stops.empty());
  // The timer must be stopped first: one left running would call into the image after it is
  // unloaded.
  EXPECT_EQ(stops[0]["op"], "stop");

  // The screensaver that Noctavo drew goes back to the firmware's own drawing, and nothing calls
  // into the freed image.
  from = mark();
  // Three seconds would cover several refreshes, so a surviving timer would show. The forced
  // repaint then checks that the firmware draws its own clock and not an empty screen.
  phone().wait(3000);
  phone().input([&] { phone().screen().invalidate(); });
  EXPECT_TRUE(passes(from).empty());
  EXPECT_TRUE(phone().faultLog().empty());
  EXPECT_TRUE(phone().screen().showsText(u"09:"));
}

TEST_F(NoctavoTest, CloseCallbackWithNullBookDoesNothing) {
  startNoctavo();
  // The callback is entered directly with 0 as its book. It must return without unloading the
  // module or removing a hook, so the key hook and both event hooks are still counted.
  call(noctavo(), "onCloseNVBook", {0});
  EXPECT_TRUE(loaded(noctavo()));
  EXPECT_EQ(phone().hooks().keyHooks().size(), 1u);
  EXPECT_EQ(phone().hooks().eventHooks().size(), 2u);
}

}  // namespace

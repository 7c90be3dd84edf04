// A hostile applet against the phone: every misuse ends, at worst, as a named fault of that
// applet, and the phone goes on.
#include <gtest/gtest.h>

#include <functional>

#include "firmware/apps/builtins.h"
#include "firmware/apps/screensaver.h"
#include "firmware/constants.h"
#include "firmware/display/display.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/screen.h"
#include "tests/applets/applet_fixture.h"

namespace {

using Trigger = std::function<void(fw::Phone&)>;

// One misuse and the fault it has to end in. The fault may come during the probe's own call or
// only when the trigger runs, and the test accepts either.
struct FaultProbe {
  const char* what;
  const char* function;  // the probe's function, called once
  // Computed from the running phone, since some arguments depend on its state; when this is null
  // the probe is called with 0.
  uint32_t (*arg)(fw::Phone&);  // its argument, when it takes one
  Trigger trigger;       // what the user then does; the probe faults during the call or here
  // Matched as a substring, so limits and addresses in the full message can change without
  // touching the table.
  const char* reason;    // a part of the fault's reason
  friend void PrintTo(const FaultProbe& p, std::ostream* out) { *out << p.what; }
};

class HostileFaultTest : public applet_test::AppletTest, public ::testing::WithParamInterface<FaultProbe> {};

// Loads a well-behaved module next to the hostile one, provokes the fault, then checks that only
// the hostile one is gone. The phone must still handle keys, let time pass and run the bystander's
// code, with no second fault along the way.
TEST_P(HostileFaultTest, IsOneNamedFaultOfTheProbeAndThePhoneGoesOn) {
  const FaultProbe& p = GetParam();
  fw::ModuleId bystander = start("CoreProbe");
  fw::ModuleId probe = start("HostileProbe");
  try {
    call(probe, p.function, {p.arg ? p.arg(phone()) : 0});
  } catch (const std::runtime_error&) {
    // the probes that fault during their own call
  }
  // Runs outside the try block, so a fault during the trigger must be dealt with inside the phone;
  // an exception that escaped here would fail the test.
  if (p.trigger) p.trigger(phone());

  auto faults = records("fault");
  ASSERT_EQ(faults.size(), 1u) << trace().back();
  EXPECT_EQ(faults[0]["module"], "HostileProbe");
  EXPECT_NE(faults[0]["reason"].get<std::string>().find(p.reason), std::string::npos) << faults[0];
  EXPECT_FALSE(loaded(probe));
  EXPECT_TRUE(loaded(bystander));

  // The phone still takes input and its own applications still work.
  phone().keys().power(false);
  EXPECT_TRUE(phone().keys().powerMenuOpen());
  phone().keys().press(int(fw::keys::KEY_BACK));
  EXPECT_FALSE(phone().keys().powerMenuOpen());
  phone().wait(60000);  // the screensaver and the idle event come and go
  EXPECT_EQ(records("fault").size(), 1u);
  // Calling into the bystander shows that guest code still runs after the fault, and comparing its
  // answer with the host's shows that both still see the same heap.
  EXPECT_EQ(call(bystander, "freeHeap", {}), phone().heap().freeBytes());
}

// ASSERT_TRUE returns from the function it stands in, so these helpers are void, and a failure in
// one leaves only the helper, not the test.
void about(fw::Phone& phone) { ASSERT_TRUE(phone.about("WildPage")); }
void close(fw::Phone& phone) { ASSERT_TRUE(phone.terminate("WildPage")); }
void idle(fw::Phone& phone) { phone.wait(31000); }
// The probe's timer has zero delay and starts itself again from its callback. Time has to move for
// it to fire, and from then on it would hold the clock at one instant without the watchdog.
void tick(fw::Phone& phone) { phone.wait(10); }
// Lists enough to leave firmware RAM all but empty (each takes 16 bytes).
uint32_t nearlyAllRam(fw::Phone& phone) { return phone.firmwareRam().freeBytes() / 16 - 8; }
// Far more rounds than the watchdog lets through, so these probes are stopped in the middle of
// their loop.
uint32_t aMillion(fw::Phone&) { return 1000000; }

// Rows without a trigger fault within the call itself. That includes the deferred-call rows, as
// deferred calls run before the input that made them ends. The last argument names each test after
// its row, so the names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Probes, HostileFaultTest,
    ::testing::Values(
        FaultProbe{"WildPageOnAbout", "wildPage", nullptr, about, "bad pointer in the module's data"},
        FaultProbe{"WildPageOnClose", "wildPage", nullptr, close, "bad pointer in the module's data"},
        FaultProbe{"WildPageOnIdle", "wildPage", nullptr, idle, "bad pointer in the module's data"},
        FaultProbe{"FillFirmwareRam", "fillFirmwareRam", nearlyAllRam, nullptr, "firmware RAM: the module's records passed its quota"},
        FaultProbe{"TimerAtOneInstant", "timerAtOneInstant", nullptr, tick, "watchdog: more than"},
        FaultProbe{"DeferForever", "deferForever", nullptr, nullptr, "watchdog: more than"},
        FaultProbe{"DeferManyAtOnce", "deferMany", nullptr, nullptr, "watchdog: more than"},
        FaultProbe{"LongTextDrawnWithoutEnd", "drawLongTextMany", aMillion, nullptr, "watchdog: its services did more than"},
        FaultProbe{"LargeReadsWithoutEnd", "readMany", aMillion, nullptr, "watchdog: its services did more than"},
        FaultProbe{"DoubleFree", "doubleFree", nullptr, nullptr, "a double or wild free"},
        FaultProbe{"WildFree", "wildFree", nullptr, nullptr, "a wild free"},
        FaultProbe{"OverrunFoundAtFree", "overrunFree", nullptr, nullptr, "heap overrun"}),
    [](const auto& info) { return std::string(info.param.what); });

class HostileTest : public applet_test::AppletTest {
 protected:
  // Unloads a module from the firmware's side, within an input of its own. The id must belong to a
  // loaded module, because the result of find is dereferenced unchecked.
  void unloadAsFirmware(fw::ModuleId id) {
    phone().input([&] { phone().unload(*phone().modules().find(id)); });
  }
};

// The draw method makes 3200 rectangles, ten rounds of 320 rows. The first round spans the full
// width and the other nine only x 0 to 119, so x 200 keeps the colour of round one and x 50 that
// of round ten. Row 100 therefore shows 100 on the right and 100 + 2880 = 2980 on the left. Any
// rectangle dropped at the end of the list would show up on the left side.
TEST_F(HostileTest, ADrawMethodThatDrawsMoreThanTheScreenKeepsIsPaintedInFull) {
  fw::ModuleId probe = start("HostileProbe");
  phone().input([&] { phone().apps().screensaver().activate(); });
  ASSERT_NE(phone().guis().front(), nullptr);
  call(probe, "drawTooMuch", {phone().guis().front()->record()});
  // The second pass repaints with nothing changed, so a result that held only for the first paint
  // would be caught.
  for (int pass = 0; pass < 2; ++pass) {
    phone().input([&] { phone().screen().invalidate(); });
    for (int y : {0, 1, 100, 160, 319}) {  // the last of the stripes on each side of row y shows
      EXPECT_EQ(phone().screen().frame().at(200, y), 0xFF000000u | uint32_t(y)) << "row " << y << ", pass " << pass;
      EXPECT_EQ(phone().screen().frame().at(50, y), 0xFF000000u | uint32_t(y + 320 * 9)) << "row " << y << ", pass " << pass;
    }
  }
  EXPECT_TRUE(records("fault").empty());
}

TEST_F(HostileTest, TextsDrawnWithoutEndArePaintedButKeptForTheChecksOnlyUpToABound) {
  fw::ModuleId probe = start("HostileProbe");
  EXPECT_EQ(call(probe, "drawTextMany", {5000}), 5000u);
  // Of the 5000 draws the list keeps 1024, which stops a drawing loop from growing host memory
  // without end.
  EXPECT_EQ(phone().screen().drawn().size(), 1024u);
  EXPECT_TRUE(phone().screen().showsText(u"flood"));
  EXPECT_TRUE(records("fault").empty());
}

// The probe creates a book in a heap block and then tries to free that block. MemFree answers 0
// and leaves a refused record instead of a fault, and the book can still be found and closed
// normally afterwards.
TEST_F(HostileTest, ABookRecordTheFirmwareHoldsIsNotFreed) {
  fw::ModuleId probe = start("HostileProbe");
  EXPECT_EQ(call(probe, "freeBookRecord", {}), 0u);
  ASSERT_EQ(records("refused").size(), 1u);
  EXPECT_EQ(records("refused")[0]["svc"], "MemFree");
  ASSERT_NE(phone().books().byName("FreedBook"), nullptr);
  EXPECT_NE(phone().heap().find(global(probe, "book")), nullptr);
  EXPECT_TRUE(phone().terminate("FreedBook"));
  EXPECT_TRUE(records("fault").empty());
}

// Two instances of the same probe are loaded; the caller keeps a pointer to the callee's function
// and calls it from a key hook. The first press proves the pointer works while the callee is
// loaded, so the later fault can only come from the unload.
TEST_F(HostileTest, ACallThroughADeadModulesPointerFaultsTheCallerOnce) {
  fw::ModuleId caller = start("HostileProbe");
  fw::ModuleId callee = start("HostileProbe");
  uint32_t calleeBase = phone().modules().find(callee)->base();
  call(caller, "keepPointer", {symbolOf(callee, "nothing")});
  phone().keys().press(int(fw::keys::KEY_DIGITAL_5));
  EXPECT_TRUE(records("fault").empty()) << "a live callee answers";

  unloadAsFirmware(callee);
  // The next image does not take the dead one's addresses while the heap has other room.
  fw::ModuleId next = start("CoreProbe");
  // If the new image took the old base, the stale pointer would land in live code and the call
  // might go unnoticed.
  EXPECT_NE(phone().modules().find(next)->base(), calleeBase);

  // Several presses, each a press and a release, would give several faults if the caller's hook
  // outlived its unload.
  for (int i = 0; i < 3; i++) phone().keys().press(int(fw::keys::KEY_DIGITAL_5));
  auto faults = records("fault");
  ASSERT_EQ(faults.size(), 1u) << "the caller is unloaded with its hook";
  EXPECT_EQ(faults[0]["module"], "HostileProbe");
  EXPECT_NE(faults[0]["reason"].get<std::string>().find("call into unloaded module HostileProbe"), std::string::npos);
  // The name comes from the module that is already gone, so its symbols must still be known after
  // the unload.
  EXPECT_EQ(faults[0]["symbol"], "nothing");
  EXPECT_FALSE(loaded(caller));
  EXPECT_TRUE(loaded(next));
}

TEST_F(HostileTest, TimersAndDeferredCallsIntoUnloadedCodeAreDropped) {
  fw::ModuleId owner = start("HostileProbe");
  fw::ModuleId callee = start("HostileProbe");
  uint32_t target = symbolOf(callee, "nothing");
  call(owner, "timerInto", {target});
  call(owner, "startIdleTimer", {});
  // The deferred call and the unload share one input, so the call is still waiting when its target
  // disappears. In two separate inputs it would have run first.
  phone().input([&] {
    phone().hooks().defer(owner, target);
    phone().unload(*phone().modules().find(callee));
  });
  // Both timers were set for 1000 ms, so this wait goes past the one that was dropped and the one
  // that must still fire.
  phone().wait(2000);
  EXPECT_TRUE(records("fault").empty()) << records("fault").front();
  EXPECT_TRUE(loaded(owner));
  EXPECT_EQ(phone().timers().pendingCount(), 0u) << "the owner's own timer fired as usual";
  size_t dropped = 0;
  for (auto& leak : records("leak")) dropped += leak["what"] == "timer" || leak["what"] == "hook";
  // One record for the timer and one for the deferred call that pointed into the callee.
  EXPECT_EQ(dropped, 2u);
}

// An error thrown through an input ends that input only: the next one runs its deferred calls
// and unloads as usual.
TEST_F(HostileTest, AnInputThatThrowsLeavesThePhoneTakingInput) {
  fw::ModuleId probe = start("CoreProbe");
  EXPECT_THROW(phone().input([] { throw std::runtime_error("thrown by the firmware"); }), std::runtime_error);
  // The quit call is the second input. It needs the end-of-input work to run again, which would
  // not happen if the thrown error had left the phone believing it was still inside the first.
  call(probe, "quit", {});
  EXPECT_FALSE(loaded(probe));
}

// Handles belong to the module that opened them. The other instance gets -1 for reading, writing
// and closing, and the owner's write of 4 bytes afterwards proves that the refused close left the
// file open.
TEST_F(HostileTest, AnotherModulesFileHandleIsRefused) {
  fw::ModuleId owner = start("HostileProbe");
  fw::ModuleId other = start("HostileProbe");
  uint32_t handle = call(owner, "openOne", {});
  ASSERT_GE(int32_t(handle), 0) << "opened";
  for (const char* use : {"readHandle", "writeHandle", "closeHandle"})
    EXPECT_EQ(int32_t(call(other, use, {handle})), -1) << use;
  EXPECT_EQ(call(owner, "writeHandle", {handle}), 4u);
  EXPECT_EQ(call(owner, "closeHandle", {handle}), 0u);
  EXPECT_TRUE(records("fault").empty());
}

TEST_F(HostileTest, ABoxOfSixtyThousandUnitsOfShortWordsIsLaidOutAndShown) {
  fw::ModuleId probe = start("HostileProbe");
  // A copy taken before the box opens, so that the middle pixel of the screen can be compared
  // later.
  fw::display::Framebuffer before = phone().screen().frame();
  ASSERT_NE(call(probe, "showLongBox", {}), 0u);
  phone().wait(10);
  ASSERT_EQ(phone().boxes().open().size(), 1u);
  EXPECT_NE(phone().screen().frame().at(120, 160), before.at(120, 160)) << "the panel covers the middle";
  // The box was given 5000 ms, and with the 10 ms already waited this goes past its end.
  phone().wait(5000);
  EXPECT_TRUE(phone().boxes().open().empty());
  EXPECT_TRUE(records("fault").empty());
}

// One key sits at the very start and the other behind 1.5 MiB of filler, so a search limited to
// some fixed length would find the first and miss the last.
TEST_F(HostileTest, ASettingsKeyIsFoundAnywhereInALongText) {
  fw::ModuleId probe = start("HostileProbe");
  std::string text = "[FIRST]0x1;\r\n" + std::string(1536 * 1024, 'x') + "[LAST]0x2A;\r\n";
  // One byte more than the text for its closing zero. The block is owned by the firmware, so it is
  // not counted as the probe's.
  uint32_t block = phone().heap().allocate(uint32_t(text.size() + 1), fw::kFirmware);
  phone().memory().writeString8(block, text);
  for (auto [key, value] : {std::pair{"[FIRST]", "0x1;"}, {"[LAST]", "0x2A;"}}) {
    uint32_t found = call(probe, "iniValue", {block, guestText(key)});
    ASSERT_NE(found, 0u) << key;
    // The value keeps its semicolon but ends before the line break that follows it in the text.
    EXPECT_EQ(phone().memory().readString8(found), value);
  }
  EXPECT_EQ(call(probe, "iniValue", {block, guestText("[NONE]")}), 0u);
  EXPECT_TRUE(records("fault").empty());
}

// One resource and how much of it a module gets. Unlike a FaultProbe row, running out here makes
// the service call fail and leaves the module loaded.
struct QuotaCase {
  const char* what;
  const char* function;
  // Its meaning depends on the probe: units per text, bytes per write or the number asked for. A
  // number asked for must be above the quota, or the loop ends before any refusal.
  uint32_t arg;
  uint32_t expected;  // what the probe made before the phone said no
  const char* refusedBy = nullptr;  // the service whose `refused` record says why
  friend void PrintTo(const QuotaCase& c, std::ostream* out) { *out << c.what; }
};

class HostileQuotaTest : public applet_test::AppletTest, public ::testing::WithParamInterface<QuotaCase> {};

TEST_P(HostileQuotaTest, FailsTheCallAsAFullPhoneWouldAndTheModuleGoesOn) {
  const QuotaCase& c = GetParam();
  // The largest picture allowed, for the pictures' quota.
  if (std::string_view(c.function) == "floodPictures")
    writeFile("big.png", [] {
      // Only the pictures' case pays for encoding this file, and it must exist before the probe
      // registers it by name. Decoded at 4 bytes a pixel it takes 2048 * 1536 * 4 = 12,582,912
      // bytes.
      auto png = fw::display::encodePng(fw::display::Framebuffer(2048, 1536, 0xFF336699));
      return std::string(png.begin(), png.end());
    }());
  fw::ModuleId probe = start("HostileProbe");
  EXPECT_EQ(call(probe, c.function, {c.arg}), c.expected);
  EXPECT_TRUE(loaded(probe));
  EXPECT_TRUE(records("fault").empty());
  if (c.refusedBy) {
    auto refused = records("refused");
    // The flood loops stop at the first refusal, so one record is expected and not one for each
    // attempt left.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["svc"], c.refusedBy);
    EXPECT_NE(refused[0]["reason"].get<std::string>().find("quota"), std::string::npos) << refused[0];
  }
  // The quota is the module's own: another module is not refused.
  fw::ModuleId other = start("HostileProbe");
  // The first module is still loaded and holds what it made, so a quota shared by all modules
  // would leave nothing for this one.
  EXPECT_GT(call(other, c.function, {c.arg}), 0u);
}

// The two text rows reach different limits: texts of 8 units run into the count first, texts of
// 4096 units into the total of units. FileBytes writes 1 MiB at a time and would stop by itself
// only after 64 writes, so a total of 16 MiB shows the quota at work. For pictures the expected
// number is the quota divided by one decoded picture, rounded down, as a picture that fits only in
// part is refused.
INSTANTIATE_TEST_SUITE_P(
    Quotas, HostileQuotaTest,
    ::testing::Values(QuotaCase{"TextCount", "floodTexts", 8, uint32_t(fw::TextStore::kTextsPerModule)},
                      QuotaCase{"TextUnits", "floodTexts", 4096, uint32_t(fw::TextStore::kUnitsPerModule / 4096)},
                      QuotaCase{"OpenFiles", "floodFiles", 0, 16},
                      QuotaCase{"FileBytes", "growFile", 1 << 20, 16 << 20},
                      QuotaCase{"KeyHooks", "floodKeyHooks", 5000000, fw::Hooks::kKeyHooksPerModule, "SetKeyHook"},
                      QuotaCase{"EventHooks", "floodEventHooks", 5000000, fw::Hooks::kEventHooksPerModule, "SetEventHook"},
                      QuotaCase{"OpenBoxes", "floodBoxes", 1000000, uint32_t(fw::MessageBoxes::kOpenPerModule), "ShowMessageBox"},
                      QuotaCase{"PendingTimers", "floodTimers", 65535, fw::Timers::kPendingPerModule, "TimerStart"},
                      QuotaCase{"PictureBytes", "floodPictures", 1000, uint32_t(fw::Images::kPictureBytesPerModule / (2048 * 1536 * 4)), "RegisterImageFile"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

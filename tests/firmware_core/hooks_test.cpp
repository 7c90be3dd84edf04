/*
 * Checks how the phone passes keys and events through the hooks that modules register, and when
 * the firmware's own key handling gets its turn. SetUp loads three probes that share one call log,
 * so the log shows which hooks ran and in what order. A test sets the probes' answers with
 * results(), sends one input, then compares the log, the trace record and the firmware's counter.
 * take() is expected to hand over only the calls since the last one, so each input is checked
 * before the next is sent.
 */
#include <gtest/gtest.h>

#include "firmware/constants.h"
#include "tests/applets/applet_fixture.h"
#include "tests/firmware_core/call_log.h"

namespace {

using fw::keys::KBD_SHORT_PRESS;
using fw::keys::KEY_DIGITAL_5;

// Three probe modules, tagged 1, 2, 3 in the order they hooked in; each hook call appends the
// module's tag to one shared log.
class HooksTest : public applet_test::AppletTest {
 protected:
  static constexpr uint32_t kEvent = 0x7777;

  void SetUp() override {
    log = std::make_unique<core_test::CallLog>(phone());
    for (int tag = 1; tag <= 3; tag++) {
      fw::ModuleId probe = start("CoreProbe");
      probes.push_back(probe);
      call(probe, "setup", {log->address(), uint32_t(tag), 0, 0});
      call(probe, "hookKeys", {1});
      call(probe, "hookEvent", {kEvent, 1});
    }
    // Stands in for the firmware's own key handling: it counts the keys that get past the hooks
    // and returns false, so it claims none of them.
    phone().keys().addHandler([this](int, uint32_t) {
      firmwareSaw++;
      return false;
    });
  }

  // Runs setup again with the same log and tag and changes only the answers. The hooks stay
  // registered, so the calling order from SetUp is kept.
  void results(const std::vector<int>& keyResults, const std::vector<int>& eventResults) {
    for (size_t i = 0; i < probes.size(); i++)
      call(probes[i], "setup", {log->address(), uint32_t(i + 1), uint32_t(keyResults[i]), uint32_t(eventResults[i])});
  }


  // Raises the event inside an input, as the phone would, and carries the answer out through the
  // captured variable.
  bool raise(uint32_t code) {
    bool taken = false;
    phone().input([&] { taken = phone().hooks().raiseEvent(code); });
    return taken;
  }

  std::unique_ptr<core_test::CallLog> log;
  std::vector<fw::ModuleId> probes;
  int firmwareSaw = 0;
};

// One row for either kind of hook. The results go by module, oldest first, while the calls are
// listed newest first: {0, 1, 0} makes module 2 stop the chain, so the log reads {3, 2}.
struct HookCase {
  const char* what;
  std::vector<int> results;  // of modules 1, 2, 3
  std::vector<int> called;   // tags, in call order
  bool kept;
};

// Any nonzero answer keeps a key, which is why 1, -1 and 7 all appear in the cases.
TEST_F(HooksTest, KeyHooksRunNewestFirstUntilOneKeepsTheKey) {
  const HookCase cases[] = {
      {"all pass", {0, 0, 0}, {3, 2, 1}, false},
      {"the middle one keeps it", {0, 1, 0}, {3, 2}, true},
      {"the newest keeps it with -1", {0, 0, -1}, {3}, true},
      {"the oldest keeps it", {7, 0, 0}, {3, 2, 1}, true},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.what);
    results(c.results, {0, 0, 0});
    firmwareSaw = 0;
    // Marks the trace here so that the record count below covers this case alone.
    size_t from = mark();
    phone().keys().event(int(KEY_DIGITAL_5), KBD_SHORT_PRESS);
    EXPECT_EQ(log->take(), c.called);
    EXPECT_EQ(firmwareSaw, c.kept ? 0 : 1) << "the firmware handles only a key no hook kept";
    auto keys = records("key", from);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]["kept"], c.kept);
    EXPECT_EQ(keys[0]["key"], "KEY_DIGITAL_5");
    EXPECT_EQ(keys[0]["mode"], "KBD_SHORT_PRESS");
  }
}

TEST_F(HooksTest, KeyHookOrderFollowsAddingAndRemoving) {
  call(probes[1], "hookKeys", {0});
  phone().keys().press(int(KEY_DIGITAL_5));
  EXPECT_EQ(log->take(), (std::vector<int>{3, 1, 3, 1})) << "press and release, without module 2";
  call(probes[1], "hookKeys", {1});
  phone().keys().event(int(KEY_DIGITAL_5), KBD_SHORT_PRESS);
  EXPECT_EQ(log->take(), (std::vector<int>{2, 3, 1})) << "hooked in again, module 2 is the newest";

  // A locked keypad still reaches the hooks; the firmware's own handling decides for itself.
  phone().setKeyLock(true);
  phone().keys().event(int(KEY_DIGITAL_5), KBD_SHORT_PRESS);
  EXPECT_EQ(log->take(), (std::vector<int>{2, 3, 1}));
}

// Nine more probes join the three from SetUp, giving twelve hooks with tag 12 the newest. They all
// answer 0, so the key also reaches the firmware once.
TEST_F(HooksTest, MoreKeyHooksThanAPhoneUsuallyHasStillRunNewestFirst) {
  std::vector<int> expected;
  for (int tag = 12; tag >= 1; tag--) expected.push_back(tag);
  for (int tag = 4; tag <= 12; tag++) {
    fw::ModuleId probe = start("CoreProbe");
    call(probe, "setup", {log->address(), uint32_t(tag), 0, 0});
    call(probe, "hookKeys", {1});
  }
  phone().keys().event(int(KEY_DIGITAL_5), KBD_SHORT_PRESS);
  EXPECT_EQ(log->take(), expected);
  EXPECT_EQ(firmwareSaw, 1);
}

// Unlike key hooks, an event hook takes the event only with exactly 1; answers of 2 and -1 let it
// pass on to the older hooks.
TEST_F(HooksTest, EventHooksRunNewestFirstUntilOneTakesTheEvent) {
  const HookCase cases[] = {
      {"all pass", {0, 0, 0}, {3, 2, 1}, false},
      {"the middle one takes it", {0, 1, 0}, {3, 2}, true},
      {"the newest takes it", {0, 0, 1}, {3}, true},
      {"only 1 takes it", {0, 2, -1}, {3, 2, 1}, false},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.what);
    results({0, 0, 0}, c.results);
    size_t from = mark();
    EXPECT_EQ(raise(kEvent), c.kept);
    EXPECT_EQ(log->take(), c.called);
    auto events = records("event", from);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["code"], kEvent);
    EXPECT_EQ(events[0]["taken"], c.kept);
  }
  EXPECT_FALSE(raise(kEvent + 1));
  EXPECT_TRUE(log->take().empty()) << "hooks see only their own event";

  call(probes[2], "hookEvent", {kEvent, 0});
  // Module 3 is still told to answer 1, so the event would be taken if its hook had stayed
  // registered.
  results({0, 0, 0}, {0, 0, 1});
  EXPECT_FALSE(raise(kEvent)) << "the hook that took it is gone";
  EXPECT_EQ(log->take(), (std::vector<int>{2, 1}));
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tests/applets/applet_fixture.h"

namespace {

// Two probe modules that start, restart and stop timers through their own id slot.
class TimersTest : public applet_test::AppletTest {
 protected:
  void SetUp() override {
    a = start("CoreProbe");
    b = start("CoreProbe");
  }

  // Puts an arbitrary id in the slot, even one the module was never given, to see what stopTimer
  // and restartTimer make of it.
  void setSlot(fw::ModuleId module, uint16_t id) { phone().memory().write16(symbolOf(module, "timer_id"), id); }
  uint16_t slot(fw::ModuleId module) { return phone().memory().read16(symbolOf(module, "timer_id")); }
  uint32_t startTimer(fw::ModuleId module, uint32_t ms, uint32_t value) { return call(module, "startTimer", {ms, value}); }
  uint32_t restartTimer(fw::ModuleId module, uint32_t ms, uint32_t value) { return call(module, "restartTimer", {ms, value}); }
  uint32_t stopTimer(fw::ModuleId module) { return call(module, "stopTimer", {}); }

  // The values that the module's timer callbacks received, in order.
  std::vector<uint32_t> fired(fw::ModuleId module) {
    std::vector<uint32_t> values(global(module, "fired_count"));
    for (size_t i = 0; i < values.size(); i++) values[i] = phone().memory().read32(symbolOf(module, "fired") + 4 * uint32_t(i));
    return values;
  }

  fw::ModuleId a = 0, b = 0;
};

TEST_F(TimersTest, IdsAreNonZeroAndNeverReusedWhilePending) {
  // Every id pending: each module takes no more than its share, so A and as many more as it takes.
  constexpr uint32_t kIds = 0xFFFF, kShare = fw::Timers::kPendingPerModule;
  std::vector<uint16_t> ids;
  for (fw::ModuleId module = a; ids.size() < kIds; module = start("CoreProbe")) {
    uint32_t count = std::min<uint32_t>(kShare, kIds - uint32_t(ids.size()));
    uint32_t block = call(module, "startMany", {count, 1000});
    ids.resize(ids.size() + count);
    phone().memory().read(block, ids.data() + ids.size() - count, 2 * count);
  }
  std::sort(ids.begin(), ids.end());
  std::vector<uint16_t> every(kIds);
  std::iota(every.begin(), every.end(), uint16_t(1));
  EXPECT_EQ(ids, every) << "each of the 65535 non-zero ids exactly once";
  EXPECT_EQ(startTimer(b, 1000, 0), 0u) << "no id is free while all are pending";

  // Stopped timers stay dormant with their module; when ids run short the oldest goes first.
  setSlot(a, 500);
  EXPECT_EQ(stopTimer(a), 1u);
  setSlot(a, 7);
  EXPECT_EQ(stopTimer(a), 1u);
  EXPECT_EQ(startTimer(b, 100, 1), 500u);
  EXPECT_EQ(startTimer(b, 100, 2), 7u);
  EXPECT_EQ(startTimer(b, 100, 3), 0u);

  // A's stale id now names B's timer: A can neither stop nor re-arm it.
  setSlot(a, 500);
  EXPECT_EQ(stopTimer(a), 0u);
  EXPECT_EQ(restartTimer(a, 5000, 9), 0u);
  EXPECT_EQ(slot(a), 0) << "no id was free for a new timer of A";
  phone().wait(100);
  EXPECT_EQ(fired(b), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(fired(a).empty());
}

TEST_F(TimersTest, FiredTimerStaysDormantAndRestartRearmsIt) {
  uint16_t id = uint16_t(startTimer(a, 100, 1));
  ASSERT_NE(id, 0);
  phone().wait(99);
  EXPECT_TRUE(fired(a).empty());
  phone().wait(1);
  EXPECT_EQ(fired(a), (std::vector<uint32_t>{1}));
  EXPECT_EQ(phone().timers().pendingCount(), 0u);

  EXPECT_EQ(stopTimer(a), 0u) << "stopping a fired timer does nothing";
  EXPECT_EQ(restartTimer(a, 50, 2), id) << "the dormant timer is re-armed under its id";
  EXPECT_EQ(slot(a), id);
  phone().wait(50);
  EXPECT_EQ(fired(a), (std::vector<uint32_t>{1, 2}));

  // Re-armed while pending: it fires once, at the new time, with the new value.
  restartTimer(a, 100, 3);
  phone().wait(50);
  // The timer is now due 150 ms after the first restart instead of 100. The next 99 ms bring the
  // clock to 149, past the old time, and value 3 has still not arrived.
  EXPECT_EQ(restartTimer(a, 100, 4), id);
  phone().wait(99);
  EXPECT_EQ(fired(a).size(), 2u);
  phone().wait(1);
  EXPECT_EQ(fired(a), (std::vector<uint32_t>{1, 2, 4}));

  // Stopped before it is due: it never fires, and a restart brings it back.
  restartTimer(a, 100, 5);
  EXPECT_EQ(stopTimer(a), 1u);
  EXPECT_EQ(stopTimer(a), 0u);
  phone().wait(500);
  EXPECT_EQ(fired(a).size(), 3u);
  EXPECT_EQ(restartTimer(a, 10, 6), id);
  phone().wait(10);
  EXPECT_EQ(fired(a), (std::vector<uint32_t>{1, 2, 4, 6}));
}

TEST_F(TimersTest, StaleOrUnknownIdNeverTouchesAnotherModulesTimer) {
  uint16_t aId = uint16_t(startTimer(a, 300, 100));
  struct Case { const char* what; uint16_t slot; };
  const Case cases[] = {{"no timer yet", 0}, {"A's pending timer", aId}, {"an id nobody holds", 4242}};
  // Serves as both delay and value, so the list read from B at the end tells which of its timers
  // fired and in what order.
  uint32_t due = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setSlot(b, c.slot);
    EXPECT_EQ(stopTimer(b), 0u);
    uint32_t fresh = restartTimer(b, due, due);
    EXPECT_NE(fresh, 0u);
    EXPECT_NE(fresh, aId);
    EXPECT_EQ(slot(b), fresh) << "the new id is written back";
    due += 10;
  }
  EXPECT_EQ(phone().timers().pendingCount(), 4u);
  phone().wait(299);
  EXPECT_EQ(fired(b), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_TRUE(fired(a).empty()) << "A's timer is still pending, at its own time";
  phone().wait(1);
  EXPECT_EQ(fired(a), (std::vector<uint32_t>{100}));
}

TEST_F(TimersTest, TimersDueTogetherFireInCreationOrder) {
  startTimer(a, 100, 1);
  startTimer(b, 100, 2);
  startTimer(a, 100, 3);
  phone().wait(40);
  startTimer(b, 60, 4);  // made later, due at the same time
  startTimer(a, 60, 5);
  size_t from = mark();
  phone().wait(60);
  std::vector<uint32_t> order;
  for (auto& r : records("timer", from))
    if (r["op"] == "fire") order.push_back(r["id"]);
  // Ids count up from 1 on a new phone, so they stand for creation order here. The trace also
  // shows how the two modules interleave, which their separate lists below can't.
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(fired(a), (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(fired(b), (std::vector<uint32_t>{2, 4}));
}

}  // namespace

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "firmware/kernel/scheduler.h"

namespace {

// Random schedules, cancels, restarts and pops against a plain ordered map of (due, order
// scheduled): what fires, in what order and at what time must agree, cancelled entries never
// fire, and a restart is a cancel and a schedule in one.
TEST(SchedulerTest, FiresInDueOrderTiesInScheduleOrderAndCancelsTakeEffect) {
  std::mt19937 random(7);
  fw::Scheduler scheduler;
  std::vector<int> fired;
  scheduler.onWork(fw::Work::ModuleTimer, [&fired](const fw::Task& task) { fired.push_back(int(task.a)); });
  std::map<std::pair<uint64_t, int>, int> model;  // (due, number) -> number
  std::vector<std::pair<fw::Scheduler::Handle, std::pair<uint64_t, int>>> live;
  int next = 0;
  for (int round = 0; round < 20000; round++) {
    switch (random() % 5) {
      case 0:
      case 1: {  // few distinct due times, so ties are common
        uint64_t due = scheduler.now() + random() % 8;
        int number = next++;
        live.push_back({scheduler.at(due, {fw::Work::ModuleTimer, uint32_t(number)}), {due, number}});
        model[{due, number}] = number;
        break;
      }
      case 2:
        if (!live.empty()) {
          size_t pick = random() % live.size();
          bool wasPending = scheduler.pending(live[pick].first);
          EXPECT_EQ(scheduler.cancel(live[pick].first), wasPending);
          EXPECT_FALSE(scheduler.pending(live[pick].first));
          EXPECT_EQ(model.erase(live[pick].second) == 1, wasPending);
          live.erase(live.begin() + ptrdiff_t(pick));
        }
        break;
      case 4:
        if (!live.empty()) {  // restarted, pending or not
          auto& [handle, key] = live[random() % live.size()];
          model.erase(key);
          uint64_t delay = random() % 8;
          int number = next++;
          scheduler.restart(handle, delay, {fw::Work::ModuleTimer, uint32_t(number)});
          EXPECT_TRUE(scheduler.pending(handle));
          key = {scheduler.now() + delay, number};
          model[key] = number;
        }
        break;
      case 3: {
        uint64_t limit = scheduler.now() + random() % 4;
        while (auto task = scheduler.popDue(limit)) {
          ASSERT_FALSE(model.empty());
          EXPECT_EQ(scheduler.now(), model.begin()->first.first);
          int expected = model.begin()->second;
          model.erase(model.begin());
          scheduler.run(*task);
          ASSERT_EQ(fired.back(), expected);
        }
        EXPECT_TRUE(model.empty() || model.begin()->first.first > limit);
        scheduler.advanceTo(limit);
        break;
      }
    }
    ASSERT_EQ(scheduler.nextDue().has_value(), !model.empty());
    if (!model.empty()) {
      ASSERT_EQ(*scheduler.nextDue(), model.begin()->first.first);
    }
  }
}

}  // namespace

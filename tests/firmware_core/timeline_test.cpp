#include <gtest/gtest.h>

#include "firmware/devices/hardware.h"

namespace {

using fw::Device;

// A torch blinking every 50 ms and a backlight set once, for ten minutes: the timeline keeps the
// last 30 s of changes and, for each device, its level from before them.
TEST(LevelTimelineTest, KeepsTheWindowAndTheLevelsFromBeforeIt) {
  fw::LevelTimeline timeline;
  timeline.add({10, Device::Backlight, 30});
  uint64_t t = 0;
  for (int step = 0; step < 12000; step++) {
    t = 100 + 50 * uint64_t(step);
    timeline.add({t, Device::Torch, step % 2});
  }
  EXPECT_EQ(timeline.added(), 12001u);
  const auto& kept = timeline.changes();
  ASSERT_EQ(kept.size(), 601u) << "30 s of 50 ms steps, both ends included";
  EXPECT_EQ(kept.front().t, t - fw::LevelTimeline::kDefaultWindowMs);
  EXPECT_EQ(kept.back().t, t);
  EXPECT_EQ(timeline.firstKept(), 12001u - 601u);
  EXPECT_EQ(timeline.droppedLevel(Device::Backlight), 30);
  EXPECT_EQ(timeline.droppedLevel(Device::Torch), 1 - kept.front().level) << "the step before the window";
  EXPECT_EQ(timeline.droppedLevel(Device::Vibrator), std::nullopt);
}

}  // namespace

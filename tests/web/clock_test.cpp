// The virtual clock under serve follows the wall clock times the speed, and stops when paused.
#include <gtest/gtest.h>

#include "phonesim/serve/clock.h"

namespace web_test {
namespace {

using phonesim::serve::Pace;
using phonesim::serve::WallClock;
using std::chrono::milliseconds;

// Checks the arithmetic that ties virtual time to wall time, with computed wall moments in place
// of sleeping. A change of speed, pause or hold hands Pace the virtual time and the wall moment it
// applies from. target() runs on from that pair at the current speed, and wallAt() answers the
// reverse question.
TEST(Pace, FollowsTheWallClockTimesTheSpeed) {
  auto start = WallClock::now();
  Pace pace(2.0);
  pace.rebase(1000, start);
  EXPECT_EQ(pace.target(start + milliseconds(500)), 2000u);
  EXPECT_EQ(pace.wallAt(2000), start + milliseconds(500));

  pace.setSpeed(0.5, 2000, start + milliseconds(500));  // from here at half speed
  // 1000 ms of wall time at half speed add 500 to 2000.
  EXPECT_EQ(pace.target(start + milliseconds(1500)), 2500u);

  pace.setPaused(true, 2500, start + milliseconds(1500));
  EXPECT_EQ(pace.target(start + milliseconds(9000)), 2500u);
  // While paused, a later virtual time is never reached, so the answer is the largest time point.
  EXPECT_EQ(pace.wallAt(2600), WallClock::time_point::max());

  pace.setPaused(false, 2500, start + milliseconds(9000));
  EXPECT_EQ(pace.target(start + milliseconds(9100)), 2550u) << "a pause is not made up for";

  pace.rebase(60000, start + milliseconds(9100));  // a wait jumped ahead
  EXPECT_EQ(pace.target(start + milliseconds(9200)), 60050u);
  // This moment lies before the last rebase, and the target stays at the rebased value.
  EXPECT_EQ(pace.target(start + milliseconds(1000)), 60000u) << "never behind where it was";
}

TEST(Pace, StandsStillWhileADebuggerHoldsThePhone) {
  auto start = WallClock::now();
  Pace pace(1.0);
  pace.rebase(1000, start);
  pace.setHeld(true, 1000, start);
  EXPECT_EQ(pace.target(start + milliseconds(5000)), 1000u);
  EXPECT_EQ(pace.wallAt(1001), WallClock::time_point::max());
  pace.setHeld(false, 1000, start + milliseconds(5000));
  EXPECT_EQ(pace.target(start + milliseconds(5100)), 1100u) << "the hold is not made up for";

  pace.setPaused(true, 1100, start + milliseconds(5100));  // the page's pause outlives a hold
  pace.setHeld(true, 1100, start + milliseconds(6000));
  pace.setHeld(false, 1100, start + milliseconds(7000));
  // Pause and hold are kept apart: ending the hold must not start a paused clock.
  EXPECT_TRUE(pace.paused());
  EXPECT_EQ(pace.target(start + milliseconds(9000)), 1100u);
}

}  // namespace
}  // namespace web_test

/*
 * Maps wall time to virtual milliseconds on a line from a base point, and moves that base before
 * speed, pause or hold changes, so a change counts only from its own moment.
 */
#include "phonesim/serve/clock.h"

#include <algorithm>
#include <cmath>

namespace phonesim::serve {

uint64_t Pace::target(WallClock::time_point wall) const {
  if (paused_ || held_ || wall <= wallBase_) return virtualBase_;
  double elapsed = std::chrono::duration<double, std::milli>(wall - wallBase_).count();
  return virtualBase_ + uint64_t(std::floor(elapsed * speed_));
}

void Pace::rebase(uint64_t virtualNow, WallClock::time_point wall) {
  // The larger of the two keeps the target from slipping back when the phone lags behind it.
  virtualBase_ = std::max(virtualNow, target(wall));
  wallBase_ = wall;
}

void Pace::setSpeed(double speed, uint64_t virtualNow, WallClock::time_point wall) {
  rebase(virtualNow, wall);
  speed_ = speed;
}

void Pace::setPaused(bool paused, uint64_t virtualNow, WallClock::time_point wall) {
  rebase(virtualNow, wall);
  paused_ = paused;
}

void Pace::setHeld(bool held, uint64_t virtualNow, WallClock::time_point wall) {
  rebase(virtualNow, wall);
  held_ = held;
}

WallClock::time_point Pace::wallAt(uint64_t due) const {
  if (paused_ || held_) return WallClock::time_point::max();
  if (due <= virtualBase_) return wallBase_;
  auto wait = std::chrono::duration<double, std::milli>(double(due - virtualBase_) / speed_);
  // Rounded up, because a wake-up a fraction early would find target() still floored below due.
  return wallBase_ + std::chrono::ceil<WallClock::duration>(wait);
}

}  // namespace phonesim::serve

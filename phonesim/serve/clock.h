// The virtual clock under serve: it follows the wall clock times a speed, and can be paused.
#pragma once
#include <chrono>
#include <cstdint>

namespace phonesim::serve {

using WallClock = std::chrono::steady_clock;

class Pace {
 public:
  explicit Pace(double speed = 1.0) : speed_(speed) {}
  // The virtual time the phone should have reached at wall time `wall`.
  uint64_t target(WallClock::time_point wall) const;
  // Where the phone is now; later targets count from here (after a jump, a speed change, ...).
  void rebase(uint64_t virtualNow, WallClock::time_point wall);
  // The phone was put back to an earlier moment (a saved state): targets count from there.
  void jumpBack(uint64_t virtualNow, WallClock::time_point wall) {
    virtualBase_ = virtualNow;
    wallBase_ = wall;
  }
  void setSpeed(double speed, uint64_t virtualNow, WallClock::time_point wall);
  void setPaused(bool paused, uint64_t virtualNow, WallClock::time_point wall);
  // The wall time at which the phone reaches virtual time `due` (max() while paused).
  WallClock::time_point wallAt(uint64_t due) const;
  double speed() const { return speed_; }
  bool paused() const { return paused_; }

 private:
  double speed_;
  bool paused_ = false;
  uint64_t virtualBase_ = 0;
  WallClock::time_point wallBase_ = WallClock::now();
};

}  // namespace phonesim::serve

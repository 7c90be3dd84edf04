// The phone's hardware and state as the firmware models it, with a timeline of level changes.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "firmware/logic/state_io.h"

namespace fw {

enum class Device { Vibrator, Torch, Backlight };
const char* deviceName(Device device);

struct LevelChange {
  uint64_t t;
  Device device;
  int level;  // 0 = off
};

// The level changes of the last stretch of virtual time (the window), and each device's level
// from before it: what a timeline shows, in memory that does not grow with the time run.
class LevelTimeline {
 public:
  static constexpr uint64_t kDefaultWindowMs = 30000;

  void add(const LevelChange& change);
  void setWindow(uint64_t ms) { window_ = ms; }
  const std::deque<LevelChange>& changes() const { return changes_; }  // oldest first
  uint64_t added() const { return added_; }  // changes ever added: the next one's number
  uint64_t firstKept() const { return added_ - changes_.size(); }  // the oldest kept one's number
  // The last level of a device among the changes no longer kept, if any was dropped.
  std::optional<int> droppedLevel(Device device) const { return dropped_[size_t(device)]; }

  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  std::deque<LevelChange> changes_;
  std::array<std::optional<int>, 3> dropped_{};
  uint64_t window_ = kDefaultWindowMs, added_ = 0;
};

struct Battery {
  int percent = 87;
  int current = -1230;   // tenths of a milliampere
  int temperature = 27;  // degrees Celsius
  int charging = 0;      // 2 or 8 while charging
};

struct VibratorState {
  bool running = false;
  uint32_t onMs = 0, offMs = 0, count = 0;  // count 0: until stopped
};

struct Hardware {
  VibratorState vibrator;
  int torch = 0;
  int backlight = 100;
  Battery battery;
  bool keyLocked = false;
  int soundProfile = 0;  // 0 normal, 1 silent
  uint32_t missedEvents = 0;
  LevelTimeline timeline;

  int level(Device device) const;

  void save(StateWriter& out) const;  // the timeline with the rest
  void load(StateReader& in);
};

}  // namespace fw

/*
 * Reports device levels, keeps the sliding window of level changes, and saves and restores the
 * whole hardware state. The fields have no tags of their own, so each load() must read them in
 * exactly the order its save() writes them. Both load() methods fill local values first and
 * replace the live state as their last step.
 */
#include "firmware/devices/hardware.h"

namespace fw {

const char* deviceName(Device device) {
  switch (device) {
    case Device::Vibrator: return "vibrator";
    case Device::Torch: return "torch";
    case Device::Backlight: return "backlight";
  }
  return "?";
}

// With a window of 30000, a change at 45000 drops those before 15000 and keeps one at exactly
// 15000. Times must not run backwards: the difference is unsigned and would wrap. The new change
// differs from itself by 0, so the loop ends before the deque is empty.
void LevelTimeline::add(const LevelChange& change) {
  changes_.push_back(change);
  added_++;
  while (change.t - changes_.front().t > window_) {
    // Changes leave oldest first, so the slot ends up with the latest dropped level of that
    // device.
    dropped_[size_t(changes_.front().device)] = changes_.front().level;
    changes_.pop_front();
  }
}

int Hardware::level(Device device) const {
  switch (device) {
    case Device::Vibrator: return vibrator.running ? 1 : 0;
    case Device::Torch: return torch;
    case Device::Backlight: return backlight;
  }
  return 0;
}

namespace {

// The bound matters because the value later indexes dropped_. It names the last enumerator, so a
// device added after Backlight needs a new bound here and a larger array.
Device loadDevice(StateReader& in) { return Device(in.within(0, uint32_t(Device::Backlight), "a device")); }

}  // namespace

void LevelTimeline::save(StateWriter& out) const {
  out.u64(window_);
  out.u64(added_);
  for (const auto& level : dropped_) {
    out.boolean(level.has_value());
    // An unknown level is still written, as 0, because load() reads a number after the flag either
    // way.
    out.i32(level.value_or(0));
  }
  out.count(changes_.size());
  for (const LevelChange& change : changes_) {
    out.u64(change.t);
    out.u32(uint32_t(change.device));
    out.i32(change.level);
  }
}

void LevelTimeline::load(StateReader& in) {
  uint64_t window = in.u64(), added = in.u64();
  std::array<std::optional<int>, 3> dropped;
  for (auto& level : dropped) {
    bool known = in.boolean();
    int value = in.i32();
    if (known) level = value;
  }
  std::deque<LevelChange> changes;
  for (size_t n = in.count(16); n > 0; --n) {
    uint64_t t = in.u64();
    Device device = loadDevice(in);
    changes.push_back({t, device, in.i32()});
  }
  // firstKept() subtracts the number of kept changes from added_, which would wrap if more were
  // kept than added.
  if (changes.size() > added) in.fail("the level timeline keeps more than it was given");
  window_ = window;
  added_ = added;
  dropped_ = dropped;
  changes_ = std::move(changes);
}

void Hardware::save(StateWriter& out) const {
  out.begin("hard");
  out.boolean(vibrator.running);
  out.u32(vibrator.onMs);
  out.u32(vibrator.offMs);
  out.u32(vibrator.count);
  out.i32(torch);
  out.i32(backlight);
  out.i32(battery.percent);
  out.i32(battery.current);
  out.i32(battery.temperature);
  out.i32(battery.charging);
  out.boolean(keyLocked);
  out.i32(soundProfile);
  out.u32(missedEvents);
  timeline.save(out);
  out.end();
}

void Hardware::load(StateReader& in) {
  in.begin("hard");
  Hardware loaded;
  loaded.vibrator.running = in.boolean();
  loaded.vibrator.onMs = in.u32();
  loaded.vibrator.offMs = in.u32();
  loaded.vibrator.count = in.u32();
  loaded.torch = int(in.within(0, 100, "the torch's level"));
  loaded.backlight = int(in.within(0, 100, "the backlight's level"));
  loaded.battery.percent = in.i32();
  loaded.battery.current = in.i32();
  loaded.battery.temperature = in.i32();
  loaded.battery.charging = in.i32();
  loaded.keyLocked = in.boolean();
  loaded.soundProfile = int(in.within(0, 1, "the sound profile"));
  loaded.missedEvents = in.u32();
  loaded.timeline.load(in);
  in.end();
  *this = std::move(loaded);
}

}  // namespace fw

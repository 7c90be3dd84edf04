/*
 * Names the devices, reads their current levels and trims the timeline to its window.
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

void LevelTimeline::add(const LevelChange& change) {
  changes_.push_back(change);
  added_++;
  // Times must not run backwards. With a 30000 window, adding a change at 40000 drops those before
  // 10000.
  while (change.t - changes_.front().t > window_) {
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

}  // namespace fw

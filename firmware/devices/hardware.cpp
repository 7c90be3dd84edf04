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

int Hardware::level(Device device) const {
  switch (device) {
    case Device::Vibrator: return vibrator.running ? 1 : 0;
    case Device::Torch: return torch;
    case Device::Backlight: return backlight;
  }
  return 0;
}

}  // namespace fw

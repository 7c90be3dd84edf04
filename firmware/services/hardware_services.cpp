// Vibrator, torch, backlight, key lock and the chip.
#include "firmware/services/service_signatures.h"

namespace fw::services {

uint32_t Vibrate(ServiceCall& c, int32_t onMs, int32_t offMs, int32_t count) {
  c.phone.vibrator().start(uint32_t(onMs), uint32_t(offMs), uint32_t(count));
  return 0;
}

// SetVibration(x) stops the vibrator, whatever x.
uint32_t SetVibration(ServiceCall& c, int32_t) {
  c.phone.vibrator().stop();
  return 0;
}

uint32_t SetTorchLevel(ServiceCall& c, int32_t level) {
  c.phone.levels().set(Device::Torch, std::clamp(level, 0, 100));
  return 0;
}

// Backlight(display, level).
uint32_t Backlight(ServiceCall& c, int32_t, int32_t level) {
  c.phone.levels().set(Device::Backlight, std::clamp(level, 0, 100));
  return 0;
}

uint32_t IsKeyLocked(ServiceCall& c) { return c.phone.hardware().keyLocked; }

uint32_t GetChipID(ServiceCall& c) { return c.phone.profile().chip; }

}  // namespace fw::services

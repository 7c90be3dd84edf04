// Vibrator, torch, backlight, key lock and the chip.
#include "firmware/service_call.h"

namespace fw {

// The handlers capture nothing; they reach the phone through the call they are given.
void registerHardwareServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("Vibrate", [](ServiceCall& c) -> uint32_t {
    c.phone.vibrator().start(c.arg(0), c.arg(1), c.arg(2));
    return 0;
  });
  r.bind("SetVibration", [](ServiceCall& c) -> uint32_t {
    c.phone.vibrator().stop();
    return 0;
  });
  r.bind("SetTorchLevel", [](ServiceCall& c) -> uint32_t {
    // Reading the level as signed makes a negative one clamp to 0: -5 gives 0, and 150 gives 100.
    c.phone.levels().set(Device::Torch, std::clamp(c.sarg(0), 0, 100));
    return 0;
  });
  r.bind("Backlight", [](ServiceCall& c) -> uint32_t {
    // The level is argument 1; argument 0 is not read.
    c.phone.levels().set(Device::Backlight, std::clamp(c.sarg(1), 0, 100));
    return 0;
  });
  r.bind("IsKeyLocked", [](ServiceCall& c) -> uint32_t { return c.phone.hardware().keyLocked; });
  r.bind("GetChipID", [](ServiceCall& c) { return c.phone.profile().chip; });
}

}  // namespace fw

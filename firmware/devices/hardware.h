// The phone's hardware and state as the firmware models it, with a timeline of level changes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fw {

enum class Device { Vibrator, Torch, Backlight };
const char* deviceName(Device device);

struct LevelChange {
  uint64_t t;
  Device device;
  int level;  // 0 = off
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
  std::vector<LevelChange> timeline;

  int level(Device device) const;
};

}  // namespace fw

// Sets the levels of the torch, the backlight and the vibrator: each change goes on the
// hardware's timeline and into the trace (`hw`), so tests and the page can show it over time.
#pragma once
#include "firmware/devices/hardware.h"

namespace fw {

class Scheduler;
class Trace;

class Levels {
 public:
  Levels(Hardware& hardware, const Scheduler& clock, Trace& trace)
      : hardware_(hardware), clock_(clock), trace_(trace) {}

  // Torch and backlight take 0..100; the vibrator's level follows its running flag, and every
  // call for it is recorded (a pattern that restarts shows as a new change).
  void set(Device device, int level);

 private:
  Hardware& hardware_;
  const Scheduler& clock_;
  Trace& trace_;
};

}  // namespace fw

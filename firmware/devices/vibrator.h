// The vibrator: Vibrate(on, off, count) pulses it that many times (0: until stopped) and it stops
// by itself after the last pulse; SetVibration stops it.
#pragma once
#include <cstdint>

#include "firmware/devices/hardware.h"
#include "firmware/kernel/scheduler.h"

namespace fw {

class Levels;

class Vibrator {
 public:
  Vibrator(Hardware& hardware, Scheduler& scheduler, Levels& levels)
      : hardware_(hardware), scheduler_(scheduler), levels_(levels) {
    scheduler_.onWork(Work::VibratorStop, [this](const Task&) { stop(); });
  }
  Vibrator(const Vibrator&) = delete;
  Vibrator& operator=(const Vibrator&) = delete;

  void start(uint32_t onMs, uint32_t offMs, uint32_t count);
  void stop();
  bool running() const { return hardware_.vibrator.running; }

  // When a counted pattern stops; the pattern itself is the hardware's.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  Hardware& hardware_;
  Scheduler& scheduler_;
  Levels& levels_;
  Scheduler::Handle stops_;
};

}  // namespace fw

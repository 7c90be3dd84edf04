/*
 * Runs a vibration pattern by storing it in the hardware state and, for a counted one, scheduling
 * a task that calls stop().
 */
#include "firmware/devices/vibrator.h"

#include "firmware/devices/levels.h"

namespace fw {

void Vibrator::start(uint32_t onMs, uint32_t offMs, uint32_t count) {
  if (onMs == 0) {  // a pattern without an on-time never runs the motor: the vibrator is off
    stop();
    return;
  }
  // A stop left from the previous pattern would cut the new one short.
  scheduler_.cancel(stops_);
  bool was = hardware_.vibrator.running;
  hardware_.vibrator = VibratorState{true, onMs, offMs, count};
  // 200 on, 100 off and a count of 3 stop after 900.
  if (count) stops_ = scheduler_.after(uint64_t(onMs + offMs) * count, {Work::VibratorStop});
  if (!was) levels_.set(Device::Vibrator, 1);
}

void Vibrator::stop() {
  scheduler_.cancel(stops_);
  if (!hardware_.vibrator.running) return;
  // Cleared first, because Levels takes the recorded level from this flag.
  hardware_.vibrator.running = false;
  levels_.set(Device::Vibrator, 0);
}

void Vibrator::save(StateWriter& out) const {
  out.begin("vibr");
  Scheduler::saveHandle(out, stops_);
  out.end();
}

void Vibrator::load(StateReader& in) {
  in.begin("vibr");
  stops_ = Scheduler::loadHandle(in);
  in.end();
}

}  // namespace fw

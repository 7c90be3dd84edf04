/*
 * Reads a device's level before and after applying a request, and records the result unless a
 * torch or backlight level stayed the same.
 */
#include "firmware/devices/levels.h"

#include "firmware/kernel/scheduler.h"
#include "firmware/monitor/trace.h"

namespace fw {

void Levels::set(Device device, int level) {
  int before = hardware_.level(device);
  switch (device) {
    case Device::Torch: hardware_.torch = level; break;
    case Device::Backlight: hardware_.backlight = level; break;
    // The level argument has no effect here: callers set the running flag first, and level() reads
    // it back.
    case Device::Vibrator: break;
  }
  int after = hardware_.level(device);
  if (before == after && device != Device::Vibrator) return;
  uint64_t now = clock_.now();
  hardware_.timeline.add({now, device, after});
  trace_.emit(now, TraceKind::Hw, [&](TraceRecord& r) { r.field("device", deviceName(device)).field("level", after); });
}

}  // namespace fw

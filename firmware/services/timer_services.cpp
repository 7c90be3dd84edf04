// TimerStart, TimerRestart, TimerStop: they act only on the calling module's timers.
#include "firmware/services/service_signatures.h"

namespace fw::services {

uint32_t TimerStart(ServiceCall& c, int32_t ms, arg::Callback callback, uint32_t value) {
  return c.phone.timers().start(c.caller, uint32_t(ms), callback.address, value, nullptr, "TimerStart");
}

// An id that is unknown or belongs to another module finds no timer, so a new one is started and
// its id, or 0 on failure, replaces the slot's.
uint32_t TimerRestart(ServiceCall& c, arg::Buffer slot, int32_t ms, arg::Callback callback, uint32_t value) {
  uint16_t id = c.memory().read16(slot.nonNull());
  Timer* timer = c.phone.timers().findOwned(id, c.caller);
  uint16_t result = c.phone.timers().start(c.caller, uint32_t(ms), callback.address, value, timer, "TimerRestart");
  slot.write16(0, result);
  return result;
}

// The slot keeps its id, so TimerRestart can still find the dormant timer. The result is 0 if
// nothing was pending.
uint32_t TimerStop(ServiceCall& c, arg::Pointer slot) {
  Timer* timer = c.phone.timers().findOwned(c.memory().read16(slot.nonNull()), c.caller);
  return timer ? c.phone.timers().stop(*timer) : 0;
}

}  // namespace fw::services

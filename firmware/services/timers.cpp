// TimerStart, TimerRestart, TimerStop: they act only on the calling module's timers.
#include "firmware/service_call.h"

namespace fw {

void registerTimerServices(Phone& phone) {
  auto& r = phone.registry();
  // The null timer makes start() create one, so each call takes an id of its own.
  r.bind("TimerStart", [](ServiceCall& c) -> uint32_t {
    return c.phone.timers().start(c.caller, c.arg(0), c.arg(1), c.arg(2), nullptr);
  });
  r.bind("TimerRestart", [](ServiceCall& c) -> uint32_t {
    uint32_t slot = c.pointer(0);
    uint16_t id = c.memory().read16(slot);
    Timer* timer = c.phone.timers().findOwned(id, c.caller);
    uint16_t result = c.phone.timers().start(c.caller, c.arg(1), c.arg(2), c.arg(3), timer);
    // After a re-arm this stores the id the slot already held; after the fallback to a new timer
    // it stores the new id, which a later TimerStop on the same slot reads.
    c.memory().write16(slot, result);
    return result;
  });
  r.bind("TimerStop", [](ServiceCall& c) -> uint32_t {
    uint32_t slot = c.pointer(0);
    Timer* timer = c.phone.timers().findOwned(c.memory().read16(slot), c.caller);
    return timer ? c.phone.timers().stop(*timer) : 0;
  });
}

}  // namespace fw

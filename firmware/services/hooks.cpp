// Key hooks, UI event hooks and deferred calls.
#include "firmware/service_call.h"

namespace fw {

void registerHookServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("SetKeyHook", [](ServiceCall& c) -> uint32_t {
    // Argument 1 is a flag: 0 passes false, while 1 or 0x100 passes true.
    c.phone.hooks().setKeyHook(c.caller, c.arg(0), c.arg(1) != 0);
    return 0;
  });
  r.bind("SetEventHook", [](ServiceCall& c) -> uint32_t {
    // The event number takes argument 0, which moves the hook address to 1 and the flag to 2.
    c.phone.hooks().setEventHook(c.caller, c.arg(0), c.arg(1), c.arg(2) != 0);
    return 0;
  });
  r.bind("DeferCall", [](ServiceCall& c) -> uint32_t {
    c.phone.hooks().defer(c.caller, c.arg(0));
    return 0;
  });
}

}  // namespace fw

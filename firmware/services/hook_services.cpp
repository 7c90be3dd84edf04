// Key hooks, UI event hooks and deferred calls.
#include "firmware/services/service_signatures.h"

namespace fw::services {

// Any nonzero add counts as true. A refusal by the hook table answers 0xFFFFFFFF, success 0.
uint32_t SetKeyHook(ServiceCall& c, arg::Callback hook, int32_t add) {
  return c.phone.hooks().setKeyHook(c.caller, hook.address, add != 0) ? 0 : uint32_t(-1);
}

uint32_t SetEventHook(ServiceCall& c, int32_t event, arg::Callback hook, int32_t add) {
  return c.phone.hooks().setEventHook(c.caller, uint32_t(event), hook.address, add != 0) ? 0 : uint32_t(-1);
}

// The function is queued under the caller's id, and the answer is 0 whatever comes of it.
uint32_t DeferCall(ServiceCall& c, arg::Callback fn) {
  c.phone.hooks().defer(c.caller, fn.address);
  return 0;
}

}  // namespace fw::services

// MemAlloc, MemFree, MemSet, GetFreeHeap. MemFree of a module's ELF_BEGIN unloads that module.
#include "firmware/service_call.h"

namespace fw {

void registerMemoryServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("MemAlloc", [](ServiceCall& c) { return c.phone.heap().allocate(c.arg(0), c.caller); });
  r.bind("MemFree", [](ServiceCall& c) { return c.phone.memFree(c.caller, c.arg(0)); });
  r.bind("MemSet", [](ServiceCall& c) {
    c.memory().fill(c.pointer(0), uint8_t(c.arg(1)), c.arg(2));
    return c.arg(0);
  });
  r.bind("GetFreeHeap", [](ServiceCall& c) { return c.phone.heap().freeBytes(); });
}

}  // namespace fw

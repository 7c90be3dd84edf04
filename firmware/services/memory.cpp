// MemAlloc, MemFree, MemSet, GetFreeHeap. MemFree of a module's ELF_BEGIN unloads that module.
#include "firmware/service_call.h"

namespace fw {

void registerMemoryServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("MemAlloc", [](ServiceCall& c) { return c.phone.heap().allocate(c.arg(0), c.caller); });
  r.bind("MemFree", [](ServiceCall& c) -> uint32_t {
    uint32_t block = c.arg(0);
    if (!block) return 0;
    if (Module* module = c.phone.modules().byBase(block)) {
      c.phone.unload(*module);
      return 1;
    }
    const HeapBlock* found = c.phone.heap().find(block);
    if (!found) return 0;
    if (!c.phone.heap().guardIntact(*found)) c.phone.reportOverrun(found->owner, *found);
    return c.phone.heap().release(block) ? 1 : 0;
  });
  r.bind("MemSet", [](ServiceCall& c) {
    c.memory().fill(c.pointer(0), uint8_t(c.arg(1)), c.arg(2));
    return c.arg(0);
  });
  r.bind("GetFreeHeap", [](ServiceCall& c) { return c.phone.heap().freeBytes(); });
}

}  // namespace fw

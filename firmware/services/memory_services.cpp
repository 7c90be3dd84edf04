// MemAlloc, MemFree, MemSet, GetFreeHeap. MemFree of a module's ELF_BEGIN unloads that module.
#include "firmware/services/service_signatures.h"

namespace fw::services {

uint32_t MemAlloc(ServiceCall& c, int32_t size) { return c.phone.heap().allocate(uint32_t(size), c.caller); }

uint32_t MemFree(ServiceCall& c, arg::Pointer block) { return c.phone.memFree(c.caller, block.address()); }

uint32_t MemSet(ServiceCall&, arg::Buffer block, int32_t value, int32_t count) {
  // Only the low byte of value is used: 0x1FF fills with 0xFF.
  block.fill(uint8_t(value), uint32_t(count));
  return block.address();
}

uint32_t GetFreeHeap(ServiceCall& c) { return c.phone.heap().freeBytes(); }

}  // namespace fw::services

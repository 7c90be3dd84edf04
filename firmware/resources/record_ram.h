// What the resource tables need of the kernel to keep records in firmware RAM: records made for
// the running module (zeroed; one past the module's quota faults its service call), let go, and
// the guest memory they are written through.
#pragma once
#include <cstdint>

namespace emu {
class GuestMemory;
}

namespace fw {

class RecordRam {
 public:
  virtual uint32_t allocRecord(uint32_t size) = 0;
  virtual void freeRecord(uint32_t address) = 0;
  virtual emu::GuestMemory& memory() = 0;

 protected:
  ~RecordRam() = default;
};

}  // namespace fw

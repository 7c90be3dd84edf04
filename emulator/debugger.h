// What a debugger sees of the CPU: where and why the guest stopped, and how it goes on.
#pragma once
#include <cstdint>

#include "fault.h"

namespace emu {

enum class WatchKind { Write, Read, Access };

struct Stop {
  enum Reason { Breakpoint, Step, Watchpoint, Interrupt, Fault } reason;
  uint32_t pc = 0;
  WatchKind watchKind = WatchKind::Write;  // watchpoint stops
  uint32_t dataAddress = 0;                // watchpoint stops: the address accessed
  const emu::Fault* fault = nullptr;       // fault stops
};

enum class Resume { Continue, Step };

// Attached to the CPU (Cpu::attachDebugger). Called on the thread that runs the guest, with the
// guest stopped before the instruction at stop.pc (after the access, for a watchpoint; at the
// faulting instruction, for a fault): registers and memory may be read and written meanwhile.
class Debugger {
 public:
  virtual ~Debugger() = default;
  virtual Resume stopped(const Stop& stop) = 0;
  // Asked every few thousand blocks while guest code runs: true stops it (Stop::Interrupt).
  virtual bool interruptPending() = 0;
};

}  // namespace emu

// A guest fault as the CPU names it: where, what was touched, why, and the registers then.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace emu {

// What a fault was, for reports and for the signal a debugger sees.
enum class FaultKind { Read, Write, Jump, Undefined, StackOverflow, Watchdog, Service };

struct Fault {
  uint32_t pc = 0;       // the faulting instruction's, exact on both engines
  uint32_t address = 0;  // the address it touched (the pc for fetch faults)
  std::string reason;    // "read of unmapped memory", "undefined instruction", "watchdog: ..."
  FaultKind kind = FaultKind::Service;
  std::array<uint32_t, 17> regs{};  // r0-r15 and cpsr when it happened (r15 is pc)
  bool debuggerSaw = false;         // an attached debugger has been stopped at it already
};

}  // namespace emu

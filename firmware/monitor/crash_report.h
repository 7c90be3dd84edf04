// The report of a guest fault: what happened, where, the registers, the backtrace and the
// module's last service calls. The same text goes to the trace, the command line and the page.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>


namespace emu {
struct Fault;
class GuestMemory;
}

namespace fw {

class TraceRecord;

class Registry;
struct Module;

struct CrashReport {
  std::string module;     // "" when no module's code was running
  std::string what;       // read, write, jump, undefined instruction, stack overflow, ...
  std::string reason;     // the CPU's or the service's words
  uint32_t pc = 0, address = 0;
  std::string symbol;     // pc as symbol+offset ("" outside the module)
  bool blockStart = false;  // pc is the start of the block that faulted, not the instruction
  std::string caller;     // the function that called the one at pc, as symbol+offset
  std::array<uint32_t, 17> regs{};
  std::vector<std::string> backtrace;  // the pc first, then return addresses on the stack
  std::vector<std::string> calls;      // the module's last service calls, oldest first

  std::string text() const;  // several lines, no trailing newline
  // The trace record's fields: module, pc, symbol, addr, reason, what, caller, regs,
  // backtrace, calls, report.
  void traceFields(TraceRecord& record) const;
};

// Builds the report while the fault's stack is still as it was (read from memory); the module's
// last service calls are named from services.
CrashReport makeCrashReport(emu::GuestMemory& memory, const Registry& services, const Module* guilty,
                            const emu::Fault& fault, const std::string& reason);

// A report as a saved phone holds it.
class StateReader;
class StateWriter;
void saveCrashReport(StateWriter& out, const CrashReport& report);
CrashReport loadCrashReport(StateReader& in);

}  // namespace fw

// The report of a guest fault: what happened, where, the faulting instruction, the registers, the
// backtrace and the module's last service calls. The same text goes to the trace, the command
// line and the page.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>


namespace emu {
struct Fault;
class GuestMemory;
}

namespace fw {

class TraceRecord;

class ModuleTable;
struct Module;

struct CrashReport {
  std::string module;     // "" when no module's code was running
  std::string what;       // read, write, jump, undefined instruction, stack overflow, ...
  std::string reason;     // the CPU's or the service's words
  uint32_t pc = 0, address = 0;
  std::string symbol;     // pc as symbol+offset ("" outside the module, unless in a module's old code)
  std::string wild;       // where a pc outside the module's code points ("" when it is in its code)
  std::string instruction;  // the faulting instruction: state, encoding, assembler ("" when unmapped)
  std::string caller;     // the function that called the one at pc, as symbol+offset
  std::array<uint32_t, 17> regs{};
  // The pc first, then the return addresses on the stack; a frame repeated by recursion is one
  // entry with its count ("descend+0x1C ×37").
  std::vector<std::string> backtrace;
  std::vector<std::string> calls;      // the module's last service calls, oldest first

  std::string text() const;  // several lines, no trailing newline
  // The trace record's fields: module, pc, symbol, addr, reason, what, caller, regs, wild,
  // instruction, backtrace, calls, report.
  void traceFields(TraceRecord& record) const;
};

// Builds the report while the fault's stack is still as it was (read from memory). Frames are
// named from the live modules' images (another module's as "Name:symbol+0x…"), the module's last
// service calls from services.
// The name of service number, nullptr for a number that names none.
using ServiceNames = std::function<const char*(uint32_t number)>;
CrashReport makeCrashReport(emu::GuestMemory& memory, const ServiceNames& services, ModuleTable& modules,
                            const Module* guilty, const emu::Fault& fault, const std::string& reason);

// A report as a saved phone holds it.
class StateReader;
class StateWriter;
void saveCrashReport(StateWriter& out, const CrashReport& report);
CrashReport loadCrashReport(StateReader& in);

}  // namespace fw

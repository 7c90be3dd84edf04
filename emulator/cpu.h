// The phone's ARM926 CPU: host-to-guest calls that nest, the SWI gateway into the firmware, fault
// capture and the watchdog, on one of two engines (a JIT, and a reference engine to check it by).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "debugger.h"
#include "guest_memory.h"

namespace emu {

struct CallResult {
  uint32_t r0 = 0;
  std::optional<Fault> fault;
  bool ok() const { return !fault; }
};

// dynarmic is the phone's engine; Unicorn is kept as a reference, to prove the JIT right.
enum class Engine { Dynarmic, Unicorn };
// The engine a Cpu gets when none is named (dynarmic until changed).
void setDefaultEngine(Engine engine);
Engine defaultEngine();
// "dynarmic" or "unicorn"; nothing for any other name.
std::optional<Engine> engineNamed(std::string_view name);

class Cpu {
 public:
  // Maps every region of memory (present and added later) into the engine, first adding the ROM
  // and the stack (see memory_map.h) when memory lacks them; writes the ROM: poison everywhere
  // (the return trap included), one `swi N; bx lr` stub per service number N < map::kStubCount
  // at map::stubAddress(N), and a zeroed page of data words at map::kDataWordBase.
  explicit Cpu(GuestMemory& memory, Engine engine = defaultEngine());
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Called for every SWI the guest executes, with its 24-bit number. The handler reads the
  // arguments with arg(), sets the result with setResult(), and may call() into the guest again.
  // An exception escaping the handler becomes a fault of the current call (reason: its what()).
  using SwiHandler = std::function<void(uint32_t number)>;
  void onSwi(SwiHandler handler);

  uint32_t reg(unsigned index) const;  // 0..15; 13 sp, 14 lr, 15 pc
  void setReg(unsigned index, uint32_t value);
  // The i-th 32-bit argument of the SWI being handled: r0..r3, then the caller's stack.
  uint32_t arg(unsigned index) const;
  void setResult(uint32_t value);
  // Address of the SWI instruction being handled, and the return address of its caller (lr).
  uint32_t swiAddress() const;
  uint32_t returnAddress() const;

  // Calls guest code at address (bit 0 set: Thumb) with up to any number of 32-bit arguments
  // (r0..r3, the rest on the stack, sp 8-byte aligned), LR at the return trap. A top-level call
  // starts on a fresh stack; a call made from a SWI handler runs below the waiting guest's sp.
  // Saves and restores the CPU context so calls nest inside SWI handlers (up to 32 deep).
  //
  // A fault or a watchdog stop ends only this call: a nested call hands its fault back to the
  // SWI handler that made it, and the guest that waits in the SWI goes on when the handler
  // returns, unless the handler ends it too with abortCurrentCall(). The watchdog budget is
  // shared by a top-level call and everything nested in it, so once it runs out every call
  // still in progress stops with the watchdog fault as soon as it runs guest code again.
  CallResult call(uint32_t address, std::span<const uint32_t> args);
  CallResult call(uint32_t address, std::initializer_list<uint32_t> args);

  // From inside a SWI handler: end the guest call that executed the SWI with this fault, once
  // the handler returns (its result is then discarded). Throws std::logic_error outside a call.
  void abortCurrentCall(Fault fault);

  // Watchdog: a top-level call (depth 1, with the nested calls it makes) that runs more than this
  // many guest instructions (default 50,000,000) is stopped with the fault "watchdog: ran past N
  // instructions". Deterministic, with no clock involved. On dynarmic it is exact: the fault's pc
  // is the instruction that would have been one too many. On Unicorn it counts per basic block,
  // the block's size in bytes over the instruction size of its state (2 for Thumb, 4 for ARM).
  void setWatchdogBudget(uint64_t instructions);
  // Guest instructions executed so far. On dynarmic every instruction is counted and fault pcs
  // are exact, always (counting changes nothing); inside a SWI handler the count may leave out
  // the instructions run just before the SWI in its block, which are added once it returns. On
  // Unicorn, while counting is on (set between calls) every instruction is counted, and fault
  // pcs are exact, at about twice the cost of plain guest code; otherwise this is the watchdog's
  // per-block count, which counts a Thumb BL pair as two.
  void setInstructionCounting(bool on);
  uint64_t instructionsExecuted() const;
  // Goes on counting from count: a phone restored from a saved state counts as the saved one did.
  void setInstructionsExecuted(uint64_t count);

  int depth() const;  // nesting depth of guest calls in progress

  // ---- debugging ----
  // A debugger stops the guest at breakpoints, watchpoints, steps and faults (null: none). While
  // one is attached, instruction counting is on, so fault pcs are exact. Breakpoints are checked
  // before each instruction, in Thumb and ARM code alike; nothing is written into guest code.
  void attachDebugger(Debugger* debugger);
  void addBreakpoint(uint32_t address);
  void removeBreakpoint(uint32_t address);
  void addWatchpoint(uint32_t address, uint32_t length, WatchKind kind);
  void removeWatchpoint(uint32_t address, uint32_t length, WatchKind kind);
  // The next guest instruction run at this call depth or an outer one stops (Stop::Step); set
  // from Debugger::stopped's answer, or by a debugger that held the phone outside guest code.
  void stepNext();
  // The guest stops (Stop::Step) before the first instruction outside the return trap that it
  // begins with instructionsExecuted() at least count; UINT64_MAX: never. A debugger must be
  // attached. Dynarmic only: Unicorn counts an instruction it stops at again when it goes on, so
  // there this throws std::logic_error. While a debugger is attached, a SWI is counted before its
  // handler runs, so that every instruction begins at a count of its own.
  void stopAtCount(uint64_t count);
  uint32_t cpsr() const;
  void setCpsr(uint32_t value);

  // ---- profiling ----
  // Counts guest instructions while on (off by default): on dynarmic exactly, by the address of
  // each instruction (the guest then runs an instruction at a time); on Unicorn by the start of
  // each translated block.
  void setBlockProfiling(bool on);
  const std::unordered_map<uint32_t, uint64_t>& blockCounts() const;
  // The counts of blocks in [begin, end), which are forgotten (code that goes away).
  std::unordered_map<uint32_t, uint64_t> takeBlockCounts(uint32_t begin, uint32_t end);

  struct Impl;  // what an engine implements (cpu_engine.h)

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace emu

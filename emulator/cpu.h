// The ARM926 CPU on the Unicorn engine: host-to-guest calls that nest, the SWI gateway into the
// firmware, fault capture and the watchdog.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "guest_memory.h"

namespace emu {

struct Fault {
  uint32_t pc = 0;       // where the guest was
  uint32_t address = 0;  // the address it touched (the pc for fetch faults)
  std::string reason;    // "read of unmapped memory", "undefined instruction", "watchdog: ..."
};

struct CallResult {
  uint32_t r0 = 0;
  std::optional<Fault> fault;
  bool ok() const { return !fault; }
};

class Cpu {
 public:
  // Maps every region of memory (present and added later) into the engine; writes the ROM's
  // return trap and one `swi N; bx lr` stub per service number at map::stubAddress(N).
  explicit Cpu(GuestMemory& memory);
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
  // Address of the SWI instruction being handled and the return address of its caller.
  uint32_t swiAddress() const;

  // Calls guest code at address (bit 0 set: Thumb) with up to any number of 32-bit arguments
  // (r0..r3, the rest on the stack), LR at the return trap. Saves and restores the CPU context
  // so calls nest inside SWI handlers. A fault or a watchdog stop ends only this call.
  CallResult call(uint32_t address, std::span<const uint32_t> args);
  CallResult call(uint32_t address, std::initializer_list<uint32_t> args);

  // From inside a SWI handler: end the guest call that is running with this fault.
  void abortCurrentCall(Fault fault);

  // Watchdog: a top-level call (depth 1, with the nested calls it makes) that runs more than this
  // many guest instructions is stopped with a watchdog fault. Deterministic.
  void setWatchdogBudget(uint64_t instructions);
  // Guest instructions executed so far, counted exactly while counting is on.
  void setInstructionCounting(bool on);
  uint64_t instructionsExecuted() const;

  int depth() const;  // nesting depth of guest calls in progress

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace emu

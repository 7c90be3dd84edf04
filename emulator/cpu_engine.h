// What each CPU engine implements behind emu::Cpu, and the state the engines share: the SWI
// handler, breakpoints, the profile's counts, the instruction count and the watchdog.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "cpu.h"

namespace emu {

struct Cpu::Impl {
  // Adds the ROM and the stack when memory lacks them and writes the ROM (see Cpu's constructor).
  explicit Impl(GuestMemory& memory);
  virtual ~Impl() = default;

  virtual uint32_t reg(unsigned index) const = 0;
  virtual void setReg(unsigned index, uint32_t value) = 0;
  virtual uint32_t cpsr() const = 0;
  virtual void setCpsr(uint32_t value) = 0;
  virtual CallResult call(uint32_t address, std::span<const uint32_t> args) = 0;
  virtual void abortCurrentCall(Fault fault) = 0;
  // Both engines count every instruction, so the count is always exact and asks for nothing.
  void setInstructionCounting(bool) {}
  virtual int depth() const = 0;
  virtual void attachDebugger(Debugger* debugger) = 0;
  virtual void addWatchpoint(uint32_t address, uint32_t length, WatchKind kind) = 0;
  virtual void removeWatchpoint(uint32_t address, uint32_t length, WatchKind kind) = 0;
  void stepNext() { stepping = {true, false, depth() == 0 ? kAnyDepth : size_t(depth())}; }
  virtual void stopAtCount(uint64_t) { throw std::logic_error("this engine cannot stop at an instruction count"); }
  virtual void setBlockProfiling(bool on) = 0;
  // Maps regions added since the last look and drops code translated from bytes the host rewrote.
  virtual void syncMemory() = 0;

  // A service wrote [address, last] for the guest: a write watchpoint there stops the guest
  // after the SWI, as after an instruction of its own that wrote it.
  void serviceWrote(uint32_t address, uint64_t last) {
    if (swiAt && debugger) noteServiceWrite(address, last);
  }
  virtual void noteServiceWrite(uint32_t address, uint64_t last) = 0;

  // Runs the handler for the SWI at `at`, and then syncMemory(): the fault when either throws.
  std::optional<Fault> serveSwi(uint32_t at, uint32_t number);

  // ---- the instruction count and the watchdog, alike on both engines ----
  static constexpr uint64_t kDefaultBudget = 50'000'000;
  void setWatchdogBudget(uint64_t instructions) {
    budget = instructions;
    armWatchdog();
  }
  uint64_t instructionsExecuted() const { return executed; }
  void setInstructionsExecuted(uint64_t count) { executed = count; }
  // A top-level call begins: its budget counts from here.
  void startBudget() {
    executedBeforeCall = executed;
    armWatchdog();
  }
  void armWatchdog() { watchdogAt = executedBeforeCall + std::min(budget, UINT64_MAX - executedBeforeCall); }
  // The fault of the instruction that would have been one past the budget.
  Fault watchdogFault(uint32_t pc) const {
    return Fault{pc, pc, "watchdog: ran past " + std::to_string(budget) + " instructions", FaultKind::Watchdog};
  }
  uint64_t budget = kDefaultBudget;
  uint64_t executed = 0;
  uint64_t executedBeforeCall = 0;       // at the start of the top-level call
  uint64_t watchdogAt = kDefaultBudget;  // executedBeforeCall + budget, saturated

  // ---- a debugger's holds, alike on both engines ----
  // The debugger holds the guest here until it lets it go on.
  void hold(Stop stop) { goOn(ask(stop)); }
  Resume ask(const Stop& stop);
  void holdAtAccess(Stop stop, uint32_t next);
  void goOn(Resume resume);

  static constexpr size_t kAnyDepth = SIZE_MAX;
  struct Stepping {
    bool armed = false;
    bool skipFirst = false;  // the instruction being stepped is the first one run
    size_t depth = 0;
  };
  Debugger* debugger = nullptr;
  Stepping stepping;
  bool justResumed = false;  // the next instruction is where the debugger let the guest go on

  GuestMemory& memory;
  SwiHandler handler;
  uint32_t swiAt = 0;  // the SWI being handled
  std::unordered_set<uint32_t> breakpoints;  // addresses without the Thumb bit
  std::unordered_map<uint32_t, uint64_t> blockCounts;
};

std::unique_ptr<Cpu::Impl> makeUnicornCpu(GuestMemory& memory);
std::unique_ptr<Cpu::Impl> makeDynarmicCpu(GuestMemory& memory);

}  // namespace emu

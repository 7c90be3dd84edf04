// The phone's engine behind emu::Cpu: dynarmic, an ARM JIT. Guest memory is reached through a
// page table of host pointers; pages left out of it (the ROM, pages holding translated code,
// watched pages, unmapped memory) go through the callbacks below, which name faults, protect the
// ROM and catch guest writes into translated code. Each nesting depth of guest calls has a JIT of
// its own over the same page table, since a JIT cannot run again from inside its SWI callback.
#include <dynarmic/interface/A32/a32.h>
#include <dynarmic/interface/A32/config.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "block_tracking.h"
#include "cpu_engine.h"
#include "cpu_faults.h"
#include "memory_map.h"

namespace emu {

namespace {

namespace A32 = Dynarmic::A32;
using Dynarmic::HaltReason;
using faults::Access;

constexpr size_t kMaxDepth = 32;
constexpr uint32_t kThumbState = 1u << 5;  // CPSR T
constexpr uint32_t kInitialCpsr = 0x400001D3;  // Z set, supervisor mode, interrupts masked, ARM
constexpr unsigned kPageBits = A32::UserConfig::PAGE_BITS;
constexpr uint32_t kPageCount = A32::UserConfig::NUM_PAGE_TABLE_ENTRIES;
// What the JIT is shown at the return trap: BKPT in ARM state, and its low halfword is BKPT in
// Thumb state, so a return in either state ends the call.
constexpr uint32_t kTrapWord = 0xE120BE70;
// The last instructions of a watchdog budget run one at a time, so that the budget is exact: the
// JIT checks its tick count only between blocks, and no block is this long.
constexpr uint64_t kStepZone = 1024;
constexpr uint32_t kInterruptPollSteps = 0x4000;  // steps between asking a debugger for Ctrl-C
constexpr size_t kCodeCacheSize = 16u << 20;
constexpr HaltReason kEnded = HaltReason::UserDefined1;  // the call returned or has a fault

using PageTable = std::array<uint8_t*, kPageCount>;

// Coprocessor instructions in ARM state, which the JIT is given as unreadable code (it has no
// coprocessor here), so that they fault as undefined instructions.
bool isCoprocessor(uint32_t word) {
  return (word & 0x0F000000) == 0x0E000000 || (word & 0x0E000000) == 0x0C000000;
}

// Stores of several words, which a guest write into translated code runs again whole.
bool isBlockStore(uint32_t word, bool thumb) {
  if (thumb) return (word & 0xF800) == 0xC000 || (word & 0xFE00) == 0xB400;  // STMIA, PUSH
  return (word & 0x0E100000) == 0x08000000;  // STM
}

class DynarmicCpu;

// The JIT's callbacks, for the JIT at one nesting depth.
struct Callbacks final : A32::UserCallbacks {
  explicit Callbacks(DynarmicCpu& owner) : cpu(owner) {}
  std::optional<uint32_t> MemoryReadCode(A32::VAddr vaddr) override;
  uint8_t MemoryRead8(A32::VAddr vaddr) override;
  uint16_t MemoryRead16(A32::VAddr vaddr) override;
  uint32_t MemoryRead32(A32::VAddr vaddr) override;
  uint64_t MemoryRead64(A32::VAddr vaddr) override;
  void MemoryWrite8(A32::VAddr vaddr, uint8_t value) override;
  void MemoryWrite16(A32::VAddr vaddr, uint16_t value) override;
  void MemoryWrite32(A32::VAddr vaddr, uint32_t value) override;
  void MemoryWrite64(A32::VAddr vaddr, uint64_t value) override;
  bool IsReadOnlyMemory(A32::VAddr vaddr) override;
  void InterpreterFallback(A32::VAddr pc, size_t) override;
  void CallSVC(uint32_t swi) override;
  void ExceptionRaised(A32::VAddr pc, A32::Exception exception) override;
  void AddTicks(uint64_t ticks) override;
  uint64_t GetTicksRemaining() override;
  uint64_t GetTicksForCode(bool, A32::VAddr vaddr, uint32_t) override { return vaddr == map::kReturnTrap ? 0 : 1; }

  DynarmicCpu& cpu;
};

class DynarmicCpu final : public Cpu::Impl {
 public:
  explicit DynarmicCpu(GuestMemory& memory);

  uint32_t reg(unsigned index) const override { return regsNow()[index]; }
  void setReg(unsigned index, uint32_t value) override {
    if (index == 15) setPc(value);
    else regsNow()[index] = value;
  }
  uint32_t cpsr() const override { return current().Cpsr(); }
  void setCpsr(uint32_t value) override { current().SetCpsr(value); }
  CallResult call(uint32_t address, std::span<const uint32_t> args) override;
  void abortCurrentCall(Fault fault) override { record(std::move(fault)); }
  int depth() const override { return int(calls.size()); }
  void attachDebugger(Debugger* attached) override;
  void addWatchpoint(uint32_t address, uint32_t length, WatchKind kind) override;
  void noteServiceWrite(uint32_t address, uint64_t last) override { noteWatch(address, last, WatchKind::Write); }
  void removeWatchpoint(uint32_t address, uint32_t length, WatchKind kind) override;
  void setBlockProfiling(bool on) override { profiling = on; }
  void stopAtCount(uint64_t count) override { countStop = count; }

  // ---- from the callbacks ----
  std::optional<uint32_t> readCode(uint32_t address);
  bool constantAt(uint32_t address);
  template <typename T>
  T readData(uint32_t address);
  template <typename T>
  void writeData(uint32_t address, T value);
  void handleSwi(uint32_t number);
  void exception(uint32_t pc, A32::Exception exception);
  void addTicks(uint64_t ticks) { executed += ticks; }
  uint64_t ticksForRun() const {
    uint64_t left = ticksLeft();
    return left > kStepZone ? left - kStepZone : 0;
  }

 private:
  struct Frame {
    // Not value-initialised, which would clear the fault's bytes at every call.
    Frame() {}  // NOLINT(modernize-use-equals-default)
    std::optional<Fault> fault;
    bool returned = false;   // the guest reached the return trap
    bool pcFromJit = false;  // the fault's pc is where the JIT stopped (a bad data access)
  };
  struct Watch {
    uint32_t address, length;
    WatchKind kind;
  };
  // The JIT of the innermost call (between calls, the first one) and its registers, kept at hand
  // for the services, which read registers many times a call. A JIT is made when first needed.
  A32::Jit& current() const { return now ? *now : follow(0); }
  std::array<uint32_t, 16>& regsNow() const { return now ? *nowRegs : follow(0).Regs(); }
  A32::Jit& follow(size_t depth) const {
    now = &jitAt(depth);
    nowRegs = &now->Regs();
    return *now;
  }
  A32::Jit& jitAt(size_t depth) const;
  void setPc(uint32_t pc) { regsNow()[15] = pc & ~1u; }
  uint64_t ticksLeft() const { return watchdogAt > executed ? watchdogAt - executed : 0; }

  void syncMemory() override;
  void mapPage(uint32_t page);
  bool watched(uint32_t page) const;
  void noteWatch(uint32_t address, uint64_t last, WatchKind access);
  void mapPagesOf(uint32_t address, uint32_t length);
  void dropTranslations(uint32_t begin, uint64_t end);
  void guestCodeWrite(uint32_t address, uint32_t size);
  void dataFault(Access access, uint32_t address, uint32_t size);
  void fail(Fault fault);
  void record(Fault fault);
  std::array<uint32_t, 17> registers() const;
  void placeArguments(A32::Jit& jit, std::span<const uint32_t> args, uint32_t sp);
  void run(A32::Jit& jit);
  void step(A32::Jit& jit);
  void afterGuestCodeWrite(A32::Jit& jit);
  bool debugCheck(uint32_t pc);

  // Declared before the JITs, which use them to the end.
  ZeroedBytes pageTableBytes{sizeof(PageTable)};
  PageTable& pages = *reinterpret_cast<PageTable*>(pageTableBytes.data());
  std::vector<bool> codePages = std::vector<bool>(kPageCount);  // pages with translated code
  mutable std::vector<std::unique_ptr<Callbacks>> callbacks;
  mutable std::vector<std::unique_ptr<A32::Jit>> jits;  // one per nesting depth
  mutable A32::Jit* now = nullptr;                     // see current()
  mutable std::array<uint32_t, 16>* nowRegs = nullptr;
  size_t mappedRegions = 0;
  std::vector<Frame> calls;  // the calls in progress, innermost last
  CodeChunks codeChunks;     // where translated code came from
  CodeChunks constants;      // words the JIT took as constants while translating
  bool codeWritten = false;  // the guest wrote into translated code: the JIT stopped after it
  bool replaying = false;    // running again a store of several words that did so


  std::vector<Watch> watches;
  std::optional<Stop> pendingStop;  // a watchpoint hit by the instruction being stepped
  uint32_t pollCountdown = kInterruptPollSteps;
  bool profiling = false;
  uint64_t countStop = UINT64_MAX;
};

DynarmicCpu::DynarmicCpu(GuestMemory& mem) : Impl(mem) {
  syncMemory();
}

A32::Jit& DynarmicCpu::jitAt(size_t depth) const {
  while (jits.size() <= depth) {
    auto hooks = std::make_unique<Callbacks>(const_cast<DynarmicCpu&>(*this));
    A32::UserConfig config;
    config.callbacks = hooks.get();
    config.arch_version = A32::ArchVersion::v5TE;
    config.page_table = &pages;
    // An access that straddles a page goes through the callbacks, which check both pages.
    config.detect_misaligned_access_via_page_table = 16 | 32 | 64;
    config.only_detect_misalignment_via_page_table_on_page_boundary = true;
    // Faults stop the guest at the instruction that made them.
    config.check_halt_on_memory_access = true;
    config.code_cache_size = kCodeCacheSize;
    callbacks.push_back(std::move(hooks));
    jits.push_back(std::make_unique<A32::Jit>(config));
    jits.back()->SetCpsr(kInitialCpsr);
  }
  return *jits[depth];
}

// Maps regions added since the last look and drops code translated from bytes the host rewrote.
void DynarmicCpu::syncMemory() {
  const auto& regions = memory.regions();
  for (; mappedRegions < regions.size(); ++mappedRegions) {
    const Region& region = *regions[mappedRegions];
    for (uint64_t at = region.base; at < uint64_t(region.base) + region.size; at += 1u << kPageBits)
      mapPage(uint32_t(at >> kPageBits));
  }
  GuestMemory::Range written = memory.takeCodeWrites();
  if (!written.empty()) dropTranslations(written.begin, written.end);
}

// Only pages the guest may read and write at full speed are in the table.
void DynarmicCpu::mapPage(uint32_t page) {
  uint32_t address = page << kPageBits;
  const Region* region = memory.regionAt(address);
  bool direct = region && (region->perms & kRead) && (region->perms & kWrite) && !codePages[page] &&
                !watched(page);
  pages[page] = direct ? region->bytes.data() + (address - region->base) : nullptr;
}

bool DynarmicCpu::watched(uint32_t page) const {
  return std::any_of(watches.begin(), watches.end(), [&](const Watch& watch) {
    uint64_t first = watch.address >> kPageBits;
    uint64_t last = (uint64_t(watch.address) + std::max<uint32_t>(watch.length, 1) - 1) >> kPageBits;
    return page >= first && page <= last;
  });
}

void DynarmicCpu::mapPagesOf(uint32_t address, uint32_t length) {
  uint64_t last = (uint64_t(address) + std::max<uint32_t>(length, 1) - 1) >> kPageBits;
  for (uint64_t page = address >> kPageBits; page <= last; ++page) mapPage(uint32_t(page));
}

void DynarmicCpu::dropTranslations(uint32_t begin, uint64_t end) {
  if (codeChunks.take(begin, end).heldCode)
    for (auto& jit : jits) jit->InvalidateCacheRange(begin, size_t(end - begin));
  // A constant may have been folded into code translated from anywhere.
  if (constants.take(begin, end).heldCode)
    for (auto& jit : jits) jit->ClearCache();
}

std::optional<uint32_t> DynarmicCpu::readCode(uint32_t address) {
  if (address == map::kReturnTrap) return kTrapWord;
  const Region* region = memory.regionAt(address);
  if (!region || !(region->perms & kExec)) return std::nullopt;
  uint32_t page = address >> kPageBits;
  if (!codePages[page]) {
    // From now on the guest's writes to this page are looked at, to catch it rewriting code.
    codePages[page] = true;
    mapPage(page);
  }
  codeChunks.mark(address, 4);
  uint32_t word = memory.read32(address);
  // The JIT translates in the state of the block it is about to run.
  if (isCoprocessor(word) && !(current().Cpsr() & kThumbState)) return std::nullopt;
  return word;
}

// Words the guest cannot change without being seen (the ROM, pages of translated code) may be
// folded into translations; a write to one drops them.
bool DynarmicCpu::constantAt(uint32_t address) {
  const Region* region = memory.regionAt(address);
  if (!region || !(region->perms & kExec)) return false;
  if ((region->perms & kWrite) && !codePages[address >> kPageBits]) return false;
  constants.mark(address & ~3u, 8);
  return true;
}

// A read or write of [address, last] that a watchpoint sees stops the guest after the
// instruction that made it.
void DynarmicCpu::noteWatch(uint32_t address, uint64_t last, WatchKind access) {
  if (!debugger || pendingStop) return;
  for (const Watch& watch : watches)
    if ((watch.kind == WatchKind::Access || watch.kind == access) &&
        address < uint64_t(watch.address) + watch.length && last >= watch.address) {
      // The first byte watched, as debuggers match the stop to the watchpoint by it.
      pendingStop = Stop{Stop::Watchpoint, 0, watch.kind, std::max(address, watch.address)};
      return;
    }
}

template <typename T>
T DynarmicCpu::readData(uint32_t address) {
  uint64_t last = uint64_t(address) + sizeof(T) - 1;
  const Region* region = memory.regionAt(address);
  noteWatch(address, last, WatchKind::Read);
  T value = 0;
  if (region && last < uint64_t(region->base) + region->size && (region->perms & kRead)) {
    std::memcpy(&value, region->bytes.data() + (address - region->base), sizeof(T));
  } else if (region && memory.contains(address, sizeof(T)) && (memory.regionAt(uint32_t(last))->perms & kRead)) {
    memory.read(address, &value, sizeof(T));
  } else {
    dataFault(Access::Read, address, sizeof(T));
  }
  return value;
}

template <typename T>
void DynarmicCpu::writeData(uint32_t address, T value) {
  uint64_t last = uint64_t(address) + sizeof(T) - 1;
  const Region* region = memory.regionAt(address);
  noteWatch(address, last, WatchKind::Write);
  if (region && last < uint64_t(region->base) + region->size && (region->perms & kWrite)) {
    // Straight into the bytes: the guest's own writes to code are handled here, not noted as
    // the host's.
    std::memcpy(region->bytes.data() + (address - region->base), &value, sizeof(T));
  } else if (region && memory.contains(address, sizeof(T)) && (region->perms & kWrite) &&
             (memory.regionAt(uint32_t(last))->perms & kWrite)) {
    memory.write(address, &value, sizeof(T));
  } else {
    dataFault(Access::Write, address, sizeof(T));
    return;
  }
  if (codePages[address >> kPageBits] || codePages[uint32_t(last) >> kPageBits]) guestCodeWrite(address, sizeof(T));
}

// The guest wrote into a page of translated code: when the bytes held code (or constants taken
// from them), the translations go and the JIT stops right after the write, so that no stale
// code runs.
void DynarmicCpu::guestCodeWrite(uint32_t address, uint32_t size) {
  bool code = codeChunks.take(address, uint64_t(address) + size).heldCode;
  bool constant = constants.take(address, uint64_t(address) + size).heldCode;
  if (!code && !constant) return;
  for (auto& jit : jits) {
    if (code) jit->InvalidateCacheRange(address, size);
    if (constant) jit->ClearCache();
  }
  if (replaying) return;
  codeWritten = true;
  current().HaltExecution(HaltReason::MemoryAbort);
}

// An access that runs past the end of what is mapped is a fault on unmapped memory, as the
// reference engine names it; one whose bytes are all mapped lacks the permission.
void DynarmicCpu::dataFault(Access access, uint32_t address, uint32_t size) {
  if (calls.empty()) return;
  uint32_t sp = current().Regs()[13];
  if (!calls.back().fault) {
    record(Fault{0, address, faults::badAccess(access, memory.contains(address, size), address, sp),
                 faults::badAccessKind(access, address, sp)});
    calls.back().pcFromJit = true;
  }
  current().HaltExecution(HaltReason::MemoryAbort);
}

void DynarmicCpu::fail(Fault fault) {
  if (calls.empty()) return;
  record(std::move(fault));
  current().HaltExecution(kEnded);
}

void DynarmicCpu::record(Fault fault) {
  if (calls.back().fault) return;
  fault.regs = registers();
  fault.regs[15] = fault.pc;
  calls.back().fault = std::move(fault);
}

std::array<uint32_t, 17> DynarmicCpu::registers() const {
  std::array<uint32_t, 17> values{};
  const A32::Jit& jit = current();
  std::copy(jit.Regs().begin(), jit.Regs().end(), values.begin());
  values[16] = jit.Cpsr();
  return values;
}

void DynarmicCpu::handleSwi(uint32_t number) {
  A32::Jit& jit = current();
  bool thumb = jit.Cpsr() & kThumbState;
  uint32_t at = jit.Regs()[15] - (thumb ? 2 : 4);
  // Stepped, the SWI's own tick comes once its block ends: counted meanwhile, the guest code its
  // handler calls begins at counts of its own.
  uint64_t early = debugger ? 1 : 0;
  executed += early;
  std::optional<Fault> fault = serveSwi(at, thumb ? number & 0xFF : number & 0xFFFFFF);
  executed -= early;
  if (fault) fail(std::move(*fault));
  if (calls.back().fault) jit.HaltExecution(kEnded);
}

void DynarmicCpu::exception(uint32_t pc, A32::Exception exception) {
  using E = A32::Exception;
  if (exception == E::Breakpoint && pc == map::kReturnTrap) {
    calls.back().returned = true;
    current().HaltExecution(kEnded);
    return;
  }
  uint32_t sp = current().Regs()[13];
  switch (exception) {
    case E::NoExecuteFault: {
      const Region* region = memory.regionAt(pc);
      if (region && (region->perms & kExec))  // a coprocessor instruction
        fail(Fault{pc, pc, faults::exception(1), faults::exceptionKind(1)});
      else
        fail(Fault{pc, pc, faults::badAccess(Access::Fetch, region != nullptr, pc, sp), FaultKind::Jump});
      return;
    }
    case E::Breakpoint: fail(Fault{pc, pc, faults::exception(7), faults::exceptionKind(7)}); return;
    case E::UndefinedInstruction:
    case E::UnpredictableInstruction:
    case E::DecodeError:
      if (faults::isPoison(memory, pc))
        fail(Fault{pc, pc, "jump into poisoned memory (freed or unloaded code)", FaultKind::Jump});
      else
        fail(Fault{pc, pc, faults::exception(1), faults::exceptionKind(1)});
      return;
    default: return;  // hints, which ARMv5TE runs as no-ops
  }
}

void DynarmicCpu::placeArguments(A32::Jit& jit, std::span<const uint32_t> args, uint32_t sp) {
  uint64_t stackBytes = args.size() > 4 ? 4 * uint64_t(args.size() - 4) : 0;
  if (stackBytes > sp) throw GuestAccessError(sp, uint32_t(stackBytes));
  sp = uint32_t(sp - stackBytes) & ~7u;
  for (size_t i = 4; i < args.size(); ++i) memory.write32(sp + 4 * uint32_t(i - 4), args[i]);
  auto& regs = jit.Regs();
  for (unsigned i = 0; i < 4; ++i) regs[i] = i < args.size() ? args[i] : 0;
  regs[13] = sp;
  regs[14] = map::kReturnTrap;
}

CallResult DynarmicCpu::call(uint32_t address, std::span<const uint32_t> args) {
  size_t depth = calls.size();
  if (depth >= kMaxDepth) return {0, Fault{address, address, "guest calls nested too deeply"}};
  syncMemory();
  if (depth == 0) {
    startBudget();
  }
  A32::Jit& jit = jitAt(depth);
  uint32_t sp = depth > 0 ? jits[depth - 1]->Regs()[13] : map::kStackTop;
  calls.emplace_back();
  follow(depth);
  uint32_t r0 = 0;
  try {
    placeArguments(jit, args, sp);
    jit.SetCpsr(kInitialCpsr | (address & 1 ? kThumbState : 0));
    jit.Regs()[15] = address & ~1u;
    run(jit);
    r0 = jit.Regs()[0];
  } catch (const GuestAccessError& error) {
    calls.back().fault = Fault{address, error.address, "stack overflow", FaultKind::StackOverflow, registers()};
  }
  // Made whole here: a result declared first and filled in would have its bytes cleared first.
  CallResult result{r0, std::move(calls.back().fault)};
  calls.pop_back();
  follow(depth > 0 ? depth - 1 : 0);
  return result;
}

// Runs until the guest returns to the trap or the call has a fault. The JIT runs free but for
// the end of a watchdog budget, a debugger and the profile: then it steps an instruction at a
// time, with breakpoints, steps and watchpoints looked at around each.
void DynarmicCpu::run(A32::Jit& jit) {
  size_t frame = calls.size() - 1;
  while (!calls[frame].returned && !calls[frame].fault) {
    if (debugger || profiling || ticksLeft() <= kStepZone) step(jit);
    else jit.Run();
    if (codeWritten) afterGuestCodeWrite(jit);
    Frame& now = calls[frame];
    if (now.fault && std::exchange(now.pcFromJit, false)) {
      now.fault->regs = registers();
      now.fault->pc = now.fault->regs[15] = jit.Regs()[15];
    }
  }
  Fault* fault = calls[frame].fault ? &*calls[frame].fault : nullptr;
  if (fault && debugger && !fault->debuggerSaw) {
    fault->debuggerSaw = true;
    setPc(fault->pc);
    hold(Stop{Stop::Fault, fault->pc, WatchKind::Write, fault->address, fault});
  }
}

void DynarmicCpu::step(A32::Jit& jit) {
  uint32_t pc = jit.Regs()[15];
  bool atTrap = pc == map::kReturnTrap;
  if (atTrap && stepping.armed && calls.size() <= stepping.depth && !stepping.skipFirst) {
    // A step that returns to the firmware stops there, before the call ends.
    hold(Stop{Stop::Step, pc});
    calls.back().returned = true;
    return;
  }
  if (!atTrap && executed >= watchdogAt) {
    fail(watchdogFault(pc));
    return;
  }
  if (debugger && debugCheck(pc)) return;
  if (profiling && !atTrap) ++blockCounts[pc];
  jit.Step();
  if (pendingStop && !codeWritten) {
    Stop stop = *std::exchange(pendingStop, std::nullopt);
    stop.pc = pc;
    holdAtAccess(stop, jit.Regs()[15]);
  }
  if (debugger && --pollCountdown == 0) {
    pollCountdown = kInterruptPollSteps;
    if (debugger->interruptPending()) hold(Stop{Stop::Interrupt, jit.Regs()[15]});
  }
}

// The JIT stopped at a store that wrote into translated code, with the store made: a store of one
// value goes on after it; a store of several words (stopped after one) runs again whole, its
// writeback being still to come.
void DynarmicCpu::afterGuestCodeWrite(A32::Jit& jit) {
  codeWritten = false;
  if (calls.back().fault) return;
  uint32_t pc = jit.Regs()[15];
  bool thumb = jit.Cpsr() & kThumbState;
  uint32_t word = thumb ? memory.read16(pc) : memory.read32(pc);
  if (isBlockStore(word, thumb)) {
    replaying = true;
    jit.Step();
    replaying = false;
  } else {
    jit.Regs()[15] = pc + (thumb ? 2 : 4);
  }
}

// Before an instruction while a debugger is attached: true when the debugger held the guest (a
// step that has run its instruction, a breakpoint but where the guest was just let go on).
bool DynarmicCpu::debugCheck(uint32_t pc) {
  bool first = std::exchange(justResumed, false);
  if (executed >= countStop && pc != map::kReturnTrap) {
    countStop = UINT64_MAX;
    hold(Stop{Stop::Step, pc});
    return true;
  }
  if (stepping.armed && calls.size() <= stepping.depth && !std::exchange(stepping.skipFirst, false)) {
    stepping = {};
    hold(Stop{Stop::Step, pc});
    return true;
  }
  if (!first && !breakpoints.empty() && breakpoints.contains(pc)) {
    hold(Stop{Stop::Breakpoint, pc});
    return true;
  }
  return false;
}

void DynarmicCpu::attachDebugger(Debugger* attached) {
  debugger = attached;
  pendingStop.reset();
  stepping = {};
  if (!attached) {
    std::vector<Watch> gone = std::exchange(watches, {});
    for (const Watch& watch : gone) mapPagesOf(watch.address, watch.length);
  }
}

void DynarmicCpu::addWatchpoint(uint32_t address, uint32_t length, WatchKind kind) {
  watches.push_back({address, length, kind});
  mapPagesOf(address, length);
}

void DynarmicCpu::removeWatchpoint(uint32_t address, uint32_t length, WatchKind kind) {
  std::erase_if(watches, [&](const Watch& watch) {
    return watch.address == address && watch.length == length && watch.kind == kind;
  });
  mapPagesOf(address, length);
}

std::optional<uint32_t> Callbacks::MemoryReadCode(A32::VAddr vaddr) { return cpu.readCode(vaddr); }
uint8_t Callbacks::MemoryRead8(A32::VAddr vaddr) { return cpu.readData<uint8_t>(vaddr); }
uint16_t Callbacks::MemoryRead16(A32::VAddr vaddr) { return cpu.readData<uint16_t>(vaddr); }
uint32_t Callbacks::MemoryRead32(A32::VAddr vaddr) { return cpu.readData<uint32_t>(vaddr); }
uint64_t Callbacks::MemoryRead64(A32::VAddr vaddr) { return cpu.readData<uint64_t>(vaddr); }
void Callbacks::MemoryWrite8(A32::VAddr vaddr, uint8_t value) { cpu.writeData(vaddr, value); }
void Callbacks::MemoryWrite16(A32::VAddr vaddr, uint16_t value) { cpu.writeData(vaddr, value); }
void Callbacks::MemoryWrite32(A32::VAddr vaddr, uint32_t value) { cpu.writeData(vaddr, value); }
void Callbacks::MemoryWrite64(A32::VAddr vaddr, uint64_t value) { cpu.writeData(vaddr, value); }
bool Callbacks::IsReadOnlyMemory(A32::VAddr vaddr) { return cpu.constantAt(vaddr); }
void Callbacks::InterpreterFallback(A32::VAddr pc, size_t) { cpu.exception(pc, A32::Exception::UndefinedInstruction); }
void Callbacks::CallSVC(uint32_t swi) { cpu.handleSwi(swi); }
void Callbacks::ExceptionRaised(A32::VAddr pc, A32::Exception exception) { cpu.exception(pc, exception); }
void Callbacks::AddTicks(uint64_t ticks) { cpu.addTicks(ticks); }
uint64_t Callbacks::GetTicksRemaining() { return cpu.ticksForRun(); }

}  // namespace

std::unique_ptr<Cpu::Impl> makeDynarmicCpu(GuestMemory& memory) { return std::make_unique<DynarmicCpu>(memory); }

}  // namespace emu

// The reference engine behind emu::Cpu: Unicorn, with hooks per block (and per instruction while
// counting exactly or debugging).
#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "block_tracking.h"
#include "cpu_engine.h"
#include "cpu_faults.h"
#include "memory_map.h"

namespace emu {

namespace {

constexpr size_t kMaxDepth = 32;  // the engine allows 64 nested runs
constexpr uint32_t kSwiException = 2;
constexpr uint32_t kThumbState = 1u << 5;  // CPSR T
constexpr uint32_t kTranslationReach = 0x1000;  // a translated block spans at most two pages
constexpr uint32_t kInterruptPollBlocks = 0x400;  // blocks between asking a debugger for Ctrl-C

constexpr std::array<int, 16> kCoreRegisters = {
    UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R4,  UC_ARM_REG_R5,
    UC_ARM_REG_R6, UC_ARM_REG_R7, UC_ARM_REG_R8,  UC_ARM_REG_R9,  UC_ARM_REG_R10, UC_ARM_REG_R11,
    UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};

struct EngineClose {
  void operator()(uc_engine* engine) const { uc_close(engine); }
};
struct ContextFree {
  void operator()(uc_context* context) const { uc_context_free(context); }
};
using Engine = std::unique_ptr<uc_engine, EngineClose>;
using Context = std::unique_ptr<uc_context, ContextFree>;

void check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(error));
}

uint32_t protection(int perms) {
  return (perms & kRead ? UC_PROT_READ : 0) | (perms & kWrite ? UC_PROT_WRITE : 0) |
         (perms & kExec ? UC_PROT_EXEC : 0);
}

struct UnicornCpu final : Cpu::Impl {
  explicit UnicornCpu(GuestMemory& memory);

  uint32_t read(int reg) const {
    uint32_t value = 0;
    uc_reg_read(engine.get(), reg, &value);
    return value;
  }
  void write(int reg, uint32_t value) { uc_reg_write(engine.get(), reg, &value); }
  template <size_t N>
  void writeBatch(const std::array<int, N>& regs, std::array<uint32_t, N>& values) {
    std::array<void*, N> pointers;
    for (size_t i = 0; i < N; ++i) pointers[i] = &values[i];
    uc_reg_write_batch(engine.get(), const_cast<int*>(regs.data()), pointers.data(), int(N));
  }
  template <size_t N>
  std::array<uint32_t, N> readBatch(const std::array<int, N>& regs) const {
    std::array<uint32_t, N> values{};
    std::array<void*, N> pointers;
    for (size_t i = 0; i < N; ++i) pointers[i] = &values[i];
    uc_reg_read_batch(engine.get(), const_cast<int*>(regs.data()), pointers.data(), int(N));
    return values;
  }
  bool thumb() const { return read(UC_ARM_REG_CPSR) & kThumbState; }
  // The engine takes bit 0 of a pc written as the Thumb state: keep the state the CPSR holds.
  void setPc(uint32_t pc) { write(UC_ARM_REG_PC, (pc & ~1u) | (thumb() ? 1 : 0)); }

  void syncMemory() override;
  void fail(Fault fault);
  void record(Fault fault);
  void placeArguments(std::span<const uint32_t> args, bool nested);
  void run(uint32_t address);
  void handleSwi();
  std::array<uint32_t, 17> registers() const;
  void debugCheck(uint32_t address);
  void requestStop(Stop stop);
  void retranslateCode();
  [[gnu::noinline]] uint32_t firstRun(uint32_t address, uint32_t size);
  [[gnu::noinline]] void noteBlock(uint32_t address, uint32_t count);
  [[gnu::noinline]] void watchdogFires(uint32_t pc);

  static void onBlock(uc_engine*, uint64_t address, uint32_t size, void* self);
  static void onInstruction(uc_engine*, uint64_t address, uint32_t size, void* self);
  static void onInterrupt(uc_engine*, uint32_t number, void* self);
  static void onWatchedAccess(uc_engine*, uc_mem_type type, uint64_t address, int size,
                              int64_t value, void* self);
  static bool onBadAccess(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value,
                          void* self);

  Engine engine;
  size_t mappedRegions = 0;
  std::vector<std::optional<Fault>> calls;  // the calls in progress, innermost last
  std::vector<Context> savedContexts;       // the CPU state a nested call at each depth restores
  uint32_t initialCpsr = 0;

  uc_hook instructionHook = 0;
  uint32_t lastInstruction = 0;  // the instruction running
  RecentBlocks recentBlocks;
  CodeChunks codeChunks;

  // Debugging: breakpoints are looked up before each instruction (the instruction hook runs
  // while a debugger is attached); a stop is asked for from a hook and taken once the engine
  // has stopped, outside it, so the debugger may change any register, the pc included.
  struct Watch {
    uint32_t address, length;
    WatchKind kind;
    uc_hook hook;
  };
  std::vector<Watch> watches;
  std::optional<Stop> pendingStop;
  uint32_t pollCountdown = kInterruptPollBlocks;

  bool profiling = false;

  uint32_t reg(unsigned index) const override { return read(kCoreRegisters[index]); }
  void setReg(unsigned index, uint32_t value) override {
    if (index == 15) setPc(value);
    else write(kCoreRegisters[index], value);
  }
  uint32_t cpsr() const override { return read(UC_ARM_REG_CPSR); }
  void setCpsr(uint32_t value) override { write(UC_ARM_REG_CPSR, value); }
  CallResult call(uint32_t address, std::span<const uint32_t> args) override;
  void abortCurrentCall(Fault fault) override { record(std::move(fault)); }
  int depth() const override { return int(calls.size()); }
  void attachDebugger(Debugger* debugger) override;
  void addWatchpoint(uint32_t address, uint32_t length, WatchKind kind) override;
  void noteServiceWrite(uint32_t address, uint64_t last) override { noteWatch(address, last - address + 1, true); }
  void noteWatch(uint64_t address, uint64_t size, bool write);
  void removeWatchpoint(uint32_t address, uint32_t length, WatchKind kind) override;
  void setBlockProfiling(bool on) override {
    profiling = on;
  }
};

UnicornCpu::UnicornCpu(GuestMemory& mem) : Impl(mem) {
  uc_engine* raw = nullptr;
  check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &raw), "cannot start the CPU engine");
  engine.reset(raw);
  check(uc_ctl_set_cpu_model(raw, UC_CPU_ARM_926), "cannot select the ARM926");
  syncMemory();
  uc_hook hook;
  check(uc_hook_add(raw, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock), this, 1, 0),
        "block hook");
  check(uc_hook_add(raw, &instructionHook, UC_HOOK_CODE, reinterpret_cast<void*>(&onInstruction), this, 1, 0),
        "instruction hook");
  check(uc_hook_add(raw, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt), this, 1, 0),
        "interrupt hook");
  check(uc_hook_add(raw, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&onBadAccess), this,
                    1, 0),
        "memory hook");
  initialCpsr = read(UC_ARM_REG_CPSR) & ~kThumbState;
}

// Maps regions added since the last look and drops code translated from bytes the host rewrote.
void UnicornCpu::syncMemory() {
  const auto& regions = memory.regions();
  for (; mappedRegions < regions.size(); ++mappedRegions) {
    Region& region = *regions[mappedRegions];
    check(uc_mem_map_ptr(engine.get(), region.base, region.size, protection(region.perms),
                         region.bytes.data()),
          ("cannot map " + region.name).c_str());
  }
  GuestMemory::Range written = memory.takeCodeWrites();
  if (written.empty()) return;
  CodeChunks::Taken taken = codeChunks.take(written.begin, written.end);
  if (taken.heldCode) uc_ctl_remove_cache(engine.get(), uint64_t(written.begin), written.end);
  if (taken.forgot) recentBlocks.clear();
}

// Ends the innermost call with this fault (the first one named wins).
void UnicornCpu::fail(Fault fault) {
  if (!calls.empty()) record(std::move(fault));
  uc_emu_stop(engine.get());
}

// Names this fault for the innermost call, with the registers then, unless one is named already.
void UnicornCpu::record(Fault fault) {
  if (calls.back()) return;
  fault.regs = registers();
  fault.regs[15] = fault.pc;
  calls.back() = std::move(fault);
}

void UnicornCpu::placeArguments(std::span<const uint32_t> args, bool nested) {
  uint32_t sp = nested ? read(UC_ARM_REG_SP) : map::kStackTop;
  uint64_t stackBytes = args.size() > 4 ? 4 * uint64_t(args.size() - 4) : 0;
  if (stackBytes > sp) throw GuestAccessError(sp, uint32_t(stackBytes));
  sp = uint32_t(sp - stackBytes) & ~7u;
  for (size_t i = 4; i < args.size(); ++i) memory.write32(sp + 4 * uint32_t(i - 4), args[i]);
  // One engine call for all six registers: each call costs more than the write it makes.
  std::array<uint32_t, 6> values = {0, 0, 0, 0, sp, map::kReturnTrap};
  std::copy_n(args.begin(), std::min<size_t>(args.size(), 4), values.begin());
  static constexpr std::array<int, 6> kRegisters = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,
                                                    UC_ARM_REG_R3, UC_ARM_REG_SP, UC_ARM_REG_LR};
  writeBatch(kRegisters, values);
}

std::array<uint32_t, 17> UnicornCpu::registers() const {
  std::array<uint32_t, 17> values{};
  for (unsigned i = 0; i < 16; ++i) values[i] = read(kCoreRegisters[i]);
  values[16] = read(UC_ARM_REG_CPSR);
  return values;
}

// Runs until the guest returns to the trap or the call has a fault. A debugger's stop ends the
// engine's run; the guest then goes on from where the debugger left its pc.
void UnicornCpu::run(uint32_t address) {
  for (;;) {
    uc_err error = uc_emu_start(engine.get(), address, map::kReturnTrap, 0, 0);
    uint32_t pc = read(UC_ARM_REG_PC);
    // The engine may have translated the block at pc without running it, so unseen by onBlock.
    codeChunks.mark(pc, kTranslationReach);
    if (!calls.back()) {
      if (error != UC_ERR_OK) {
        record(Fault{pc, pc, faults::engineError(error, pc, memory),
                     faults::engineErrorKind(error, pc, memory)});
      } else if (pendingStop) {
        Stop stop = *std::exchange(pendingStop, std::nullopt);
        if (stop.reason == Stop::Watchpoint) {
          holdAtAccess(stop, pc);
        } else {
          stop.pc = pc;
          hold(stop);
        }
        if (pc == map::kReturnTrap) return;
        address = read(UC_ARM_REG_PC) | (thumb() ? 1 : 0);
        continue;
      } else if (pc == map::kReturnTrap && stepping.armed && calls.size() <= stepping.depth &&
                 !stepping.skipFirst) {
        // A step that returns to the firmware stops there, before the call ends.
        hold(Stop{Stop::Step, pc});
        return;
      } else if (pc == map::kReturnTrap && debugger && breakpoints.contains(pc)) {
        // The engine ends its run at the trap without running it: a breakpoint there (finish
        // out of a callback) is looked at here, as the other engine does before each instruction.
        hold(Stop{Stop::Breakpoint, pc});
        return;
      } else if (pc != map::kReturnTrap) {
        record(Fault{pc, pc, "the engine stopped before the call returned", FaultKind::Jump});
      }
    }
    Fault* fault = calls.back() ? &*calls.back() : nullptr;
    if (fault && debugger && !fault->debuggerSaw) {
      fault->debuggerSaw = true;
      setPc(fault->pc);
      hold(Stop{Stop::Fault, fault->pc, WatchKind::Write, fault->address, fault});
    }
    return;
  }
}

void UnicornCpu::requestStop(Stop stop) {
  if (!pendingStop) pendingStop = stop;
  uc_emu_stop(engine.get());
}

// Before each instruction while a debugger is attached: a watchpoint hit by the one before, a
// step that has run its instruction, a breakpoint (but where the guest was just let go on).
void UnicornCpu::debugCheck(uint32_t address) {
  bool first = std::exchange(justResumed, false);
  if (pendingStop) {
    uc_emu_stop(engine.get());
    return;
  }
  if (stepping.armed && calls.size() <= stepping.depth) {
    if (!std::exchange(stepping.skipFirst, false)) {
      stepping = {};
      requestStop(Stop{Stop::Step, address});
      return;
    }
  }
  if (!first && !breakpoints.empty() && breakpoints.contains(address))
    requestStop(Stop{Stop::Breakpoint, address});
}

void UnicornCpu::onWatchedAccess(uc_engine*, uc_mem_type type, uint64_t address, int size,
                                int64_t, void* self) {
  static_cast<UnicornCpu*>(self)->noteWatch(address, uint64_t(size), type == UC_MEM_WRITE);
}

void UnicornCpu::noteWatch(uint64_t address, uint64_t size, bool write) {
  for (const Watch& watch : watches) {
    bool kindMatches = watch.kind == WatchKind::Access || (watch.kind == WatchKind::Write) == write;
    bool overlaps = address < uint64_t(watch.address) + watch.length && address + size > watch.address;
    if (kindMatches && overlaps && !pendingStop) {
      // Taken before the next instruction, so the access has been made.
      // The first byte watched, as debuggers match the stop to the watchpoint by it.
      pendingStop = Stop{Stop::Watchpoint, lastInstruction, watch.kind, std::max(uint32_t(address), watch.address)};
      return;
    }
  }
}

// Every block is translated again (with or without the instruction hook). Flushing the whole
// translation cache instead would touch all of the engine's 1 GiB code buffer.
void UnicornCpu::retranslateCode() {
  for (const auto& region : memory.regions())
    if (region->perms & kExec)
      uc_ctl_remove_cache(engine.get(), uint64_t(region->base), uint64_t(region->base) + region->size);
}

void UnicornCpu::handleSwi() {
  static constexpr std::array<int, 2> kPcAndCpsr = {UC_ARM_REG_PC, UC_ARM_REG_CPSR};
  auto [pc, cpsr] = readBatch(kPcAndCpsr);
  bool fromThumb = cpsr & kThumbState;
  uint32_t at = pc - (fromThumb ? 2 : 4);
  uint32_t number = fromThumb ? memory.read16(at) & 0xFF : memory.read32(at) & 0xFFFFFF;
  if (std::optional<Fault> fault = serveSwi(at, number)) fail(std::move(*fault));
  if (calls.back()) uc_emu_stop(engine.get());
}

// Runs before every guest block: counts for the profile, and a debugger's Ctrl-C.
void UnicornCpu::onBlock(uc_engine*, uint64_t address, uint32_t size, void* self) {
  UnicornCpu& cpu = *static_cast<UnicornCpu*>(self);
  uint32_t at = uint32_t(address);
  uint32_t count = cpu.recentBlocks.instructions(at, size);
  if (count == 0) count = cpu.firstRun(at, size);
  cpu.noteBlock(at, count);
}

uint32_t UnicornCpu::firstRun(uint32_t address, uint32_t size) {
  codeChunks.mark(address, size);
  // ARM code is word-aligned and whole words long, so a halfword in either is Thumb code.
  bool thumbCode = ((address | size) & 2) != 0 || thumb();
  uint32_t count = size >> (thumbCode ? 1 : 2);
  recentBlocks.remember(address, size, count);
  return count;
}

void UnicornCpu::watchdogFires(uint32_t pc) {
  fail(watchdogFault(pc));
}

void UnicornCpu::noteBlock(uint32_t address, uint32_t count) {
  if (profiling) blockCounts[address] += count;
  if (debugger && --pollCountdown == 0) {
    pollCountdown = kInterruptPollBlocks;
    if (debugger->interruptPending()) requestStop(Stop{Stop::Interrupt});
  }
}


void UnicornCpu::onInstruction(uc_engine*, uint64_t address, uint32_t, void* self) {
  UnicornCpu& cpu = *static_cast<UnicornCpu*>(self);
  // The watchdog stops the guest before the first instruction past its budget.
  if (cpu.executed >= cpu.watchdogAt && !cpu.calls.back()) {
    cpu.watchdogFires(uint32_t(address));
    return;
  }
  ++cpu.executed;
  cpu.lastInstruction = uint32_t(address);
  if (cpu.debugger) cpu.debugCheck(uint32_t(address));
}

void UnicornCpu::onInterrupt(uc_engine*, uint32_t number, void* self) {
  UnicornCpu& cpu = *static_cast<UnicornCpu*>(self);
  if (number == kSwiException) {
    cpu.handleSwi();
    return;
  }
  uint32_t pc = cpu.lastInstruction;
  cpu.fail(Fault{pc, pc, faults::exception(number), faults::exceptionKind(number)});
}

bool UnicornCpu::onBadAccess(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t,
                            void* self) {
  UnicornCpu& cpu = *static_cast<UnicornCpu*>(self);
  bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  uint32_t pc = fetch ? uint32_t(address)
                      : cpu.lastInstruction;
  uint32_t sp = cpu.read(UC_ARM_REG_SP);
  Fault fault{pc, uint32_t(address), faults::badAccess(type, uint32_t(address), sp),
              faults::badAccessKind(type, uint32_t(address), sp)};
  cpu.fail(std::move(fault));
  return false;
}

CallResult UnicornCpu::call(uint32_t address, std::span<const uint32_t> args) {
  UnicornCpu& cpu = *this;
  size_t depth = cpu.calls.size();
  if (depth >= kMaxDepth) return {0, Fault{address, address, "guest calls nested too deeply"}};
  cpu.syncMemory();
  if (depth > 0) {
    if (cpu.savedContexts.size() < depth) {
      uc_context* context = nullptr;
      check(uc_context_alloc(cpu.engine.get(), &context), "cannot save the CPU state");
      cpu.savedContexts.emplace_back(context);
    }
    uc_context_save(cpu.engine.get(), cpu.savedContexts[depth - 1].get());
  } else {
    cpu.startBudget();
    cpu.write(UC_ARM_REG_CPSR, cpu.initialCpsr);
  }
  cpu.calls.emplace_back();
  CallResult result;
  try {
    cpu.placeArguments(args, depth > 0);
    cpu.run(address);
    result.r0 = cpu.read(UC_ARM_REG_R0);
  } catch (const GuestAccessError& error) {
    cpu.calls.back() = Fault{address, error.address, "stack overflow", FaultKind::StackOverflow,
                             cpu.registers()};
  }
  result.fault = std::move(cpu.calls.back());
  cpu.calls.pop_back();
  if (depth > 0) uc_context_restore(cpu.engine.get(), cpu.savedContexts[depth - 1].get());
  return result;
}

void UnicornCpu::attachDebugger(Debugger* debugger) {
  UnicornCpu& cpu = *this;
  cpu.debugger = debugger;
  cpu.pendingStop.reset();
  cpu.stepping = {};
  if (!debugger) {
    for (const auto& watch : cpu.watches) uc_hook_del(cpu.engine.get(), watch.hook);
    cpu.watches.clear();
  }
}

void UnicornCpu::addWatchpoint(uint32_t address, uint32_t length, WatchKind kind) {
  UnicornCpu& cpu = *this;
  int types = kind == WatchKind::Write  ? UC_HOOK_MEM_WRITE
              : kind == WatchKind::Read ? UC_HOOK_MEM_READ
                                        : UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
  uc_hook hook;
  uint64_t last = uint64_t(address) + std::max<uint32_t>(length, 1) - 1;
  check(uc_hook_add(cpu.engine.get(), &hook, types, reinterpret_cast<void*>(&onWatchedAccess),
                    &cpu, uint64_t(address), last),
        "watchpoint hook");
  cpu.watches.push_back({address, length, kind, hook});
  cpu.retranslateCode();
}

void UnicornCpu::removeWatchpoint(uint32_t address, uint32_t length, WatchKind kind) {
  UnicornCpu& cpu = *this;
  std::erase_if(cpu.watches, [&](const Watch& watch) {
    if (watch.address != address || watch.length != length || watch.kind != kind) return false;
    uc_hook_del(cpu.engine.get(), watch.hook);
    return true;
  });
}

}  // namespace

std::unique_ptr<Cpu::Impl> makeUnicornCpu(GuestMemory& memory) { return std::make_unique<UnicornCpu>(memory); }

}  // namespace emu

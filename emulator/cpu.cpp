#include "cpu.h"

#include <unicorn/unicorn.h>

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "block_tracking.h"
#include "cpu_faults.h"
#include "memory_map.h"

namespace emu {

namespace {

constexpr uint64_t kDefaultBudget = 50'000'000;
constexpr size_t kMaxDepth = 32;  // the engine allows 64 nested runs
constexpr uint32_t kSwiException = 2;
constexpr uint32_t kThumbState = 1u << 5;  // CPSR T
constexpr uint32_t kArmSwi = 0xEF000000;
constexpr uint32_t kArmBxLr = 0xE12FFF1E;
constexpr uint32_t kDataWordsSize = 0x1000;
constexpr uint32_t kTranslationReach = 0x1000;  // a translated block spans at most two pages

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

}  // namespace

struct Cpu::Impl {
  explicit Impl(GuestMemory& memory);

  uint32_t read(int reg) const {
    uint32_t value = 0;
    uc_reg_read(engine.get(), reg, &value);
    return value;
  }
  void write(int reg, uint32_t value) { uc_reg_write(engine.get(), reg, &value); }
  bool thumb() const { return read(UC_ARM_REG_CPSR) & kThumbState; }

  void writeRom();
  void syncMemory();
  void fail(Fault fault);
  void placeArguments(std::span<const uint32_t> args, bool nested);
  void run(uint32_t address);
  void handleSwi();

  static void onBlock(uc_engine*, uint64_t address, uint32_t size, void* self);
  static void onInstruction(uc_engine*, uint64_t address, uint32_t size, void* self);
  static void onInterrupt(uc_engine*, uint32_t number, void* self);
  static bool onBadAccess(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value,
                          void* self);

  GuestMemory& memory;
  Engine engine;
  SwiHandler handler;
  size_t mappedRegions = 0;
  std::vector<std::optional<Fault>> calls;  // the calls in progress, innermost last
  std::vector<Context> savedContexts;       // the CPU state a nested call at each depth restores
  uint32_t initialCpsr = 0;
  uint32_t swiAt = 0;

  uint64_t budget = kDefaultBudget;
  uint64_t executed = 0;
  uint64_t executedBeforeCall = 0;  // at the start of the top-level call
  bool exactCounting = false;
  uc_hook instructionHook = 0;
  uint32_t lastInstruction = 0;  // exact counting only
  BlockShifts blockShifts;
  CodePages codePages;
};

Cpu::Impl::Impl(GuestMemory& mem) : memory(mem) {
  uc_engine* raw = nullptr;
  check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &raw), "cannot start the CPU engine");
  engine.reset(raw);
  check(uc_ctl_set_cpu_model(raw, UC_CPU_ARM_926), "cannot select the ARM926");
  if (!memory.regionAt(map::kRomBase))
    memory.map(map::kRomBase, map::kRomSize, kRead | kExec, "firmware ROM");
  if (!memory.regionAt(map::kStackBase))
    memory.map(map::kStackBase, map::kStackSize, kRead | kWrite, "UI thread stack");
  writeRom();
  syncMemory();
  uc_hook hook;
  check(uc_hook_add(raw, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock), this, 1, 0),
        "block hook");
  check(uc_hook_add(raw, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt), this, 1, 0),
        "interrupt hook");
  check(uc_hook_add(raw, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&onBadAccess), this,
                    1, 0),
        "memory hook");
  initialCpsr = read(UC_ARM_REG_CPSR) & ~kThumbState;
}

void Cpu::Impl::writeRom() {
  for (uint32_t at = map::kRomBase; at < map::kRomBase + map::kRomSize; at += 4)
    memory.write32(at, map::kPoisonWord);
  for (uint32_t service = 0; service < map::kStubCount; ++service) {
    memory.write32(map::stubAddress(service), kArmSwi | service);
    memory.write32(map::stubAddress(service) + 4, kArmBxLr);
  }
  memory.fill(map::kDataWordBase, 0, kDataWordsSize);
}

// Maps regions added since the last look and drops code translated from bytes the host rewrote.
void Cpu::Impl::syncMemory() {
  const auto& regions = memory.regions();
  for (; mappedRegions < regions.size(); ++mappedRegions) {
    Region& region = *regions[mappedRegions];
    check(uc_mem_map_ptr(engine.get(), region.base, region.size, protection(region.perms),
                         region.bytes.data()),
          ("cannot map " + region.name).c_str());
  }
  GuestMemory::Range written = memory.takeCodeWrites();
  if (!written.empty() && codePages.take(written.begin, written.end)) {
    uc_ctl_remove_cache(engine.get(), uint64_t(written.begin), written.end);
    blockShifts.clear();
  }
}

// Ends the innermost call with this fault (the first one named wins).
void Cpu::Impl::fail(Fault fault) {
  if (!calls.empty() && !calls.back()) calls.back() = std::move(fault);
  uc_emu_stop(engine.get());
}

void Cpu::Impl::placeArguments(std::span<const uint32_t> args, bool nested) {
  uint32_t sp = nested ? read(UC_ARM_REG_SP) : map::kStackTop;
  uint64_t stackBytes = args.size() > 4 ? 4 * uint64_t(args.size() - 4) : 0;
  if (stackBytes > sp) throw GuestAccessError(sp, uint32_t(stackBytes));
  sp = uint32_t(sp - stackBytes) & ~7u;
  for (size_t i = 4; i < args.size(); ++i) memory.write32(sp + 4 * uint32_t(i - 4), args[i]);
  for (unsigned i = 0; i < 4; ++i) write(kCoreRegisters[i], i < args.size() ? args[i] : 0);
  write(UC_ARM_REG_SP, sp);
  write(UC_ARM_REG_LR, map::kReturnTrap);
}

// Runs until the guest returns to the trap or the call has a fault.
void Cpu::Impl::run(uint32_t address) {
  uc_err error = uc_emu_start(engine.get(), address, map::kReturnTrap, 0, 0);
  uint32_t pc = read(UC_ARM_REG_PC);
  // The engine may have translated the block at pc without running it, so unseen by onBlock.
  codePages.mark(pc, kTranslationReach);
  if (calls.back()) return;
  if (error != UC_ERR_OK)
    calls.back() = Fault{pc, pc, faults::engineError(error, pc, memory)};
  else if (pc != map::kReturnTrap)
    calls.back() = Fault{pc, pc, "the engine stopped before the call returned"};
}

void Cpu::Impl::handleSwi() {
  uint32_t pc = read(UC_ARM_REG_PC);
  bool fromThumb = thumb();
  uint32_t at = pc - (fromThumb ? 2 : 4);
  uint32_t outer = std::exchange(swiAt, at);
  try {
    uint32_t number = fromThumb ? memory.read16(at) & 0xFF : memory.read32(at) & 0xFFFFFF;
    if (!handler) throw std::runtime_error("no SWI handler installed");
    handler(number);
    syncMemory();
  } catch (const GuestAccessError& error) {
    fail(Fault{at, error.address, error.what()});
  } catch (const std::exception& error) {
    fail(Fault{at, at, error.what()});
  } catch (...) {
    fail(Fault{at, at, "unknown exception in a SWI handler"});
  }
  swiAt = outer;
  if (calls.back()) uc_emu_stop(engine.get());
}

void Cpu::Impl::onBlock(uc_engine*, uint64_t address, uint32_t size, void* self) {
  Impl& cpu = *static_cast<Impl*>(self);
  cpu.codePages.mark(uint32_t(address), size);
  if (!cpu.exactCounting)
    cpu.executed += size >> cpu.blockShifts.shift(uint32_t(address), [&] { return cpu.thumb(); });
  if (cpu.executed - cpu.executedBeforeCall > cpu.budget) {
    uint32_t pc = uint32_t(address);
    cpu.fail(Fault{pc, pc, "watchdog: ran past " + std::to_string(cpu.budget) + " instructions"});
  }
}

void Cpu::Impl::onInstruction(uc_engine*, uint64_t address, uint32_t, void* self) {
  Impl& cpu = *static_cast<Impl*>(self);
  ++cpu.executed;
  cpu.lastInstruction = uint32_t(address);
}

void Cpu::Impl::onInterrupt(uc_engine*, uint32_t number, void* self) {
  Impl& cpu = *static_cast<Impl*>(self);
  if (number == kSwiException) {
    cpu.handleSwi();
    return;
  }
  uint32_t pc = cpu.read(UC_ARM_REG_PC);
  cpu.fail(Fault{pc, pc, faults::exception(number)});
}

bool Cpu::Impl::onBadAccess(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t,
                            void* self) {
  Impl& cpu = *static_cast<Impl*>(self);
  bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  uint32_t pc = fetch ? uint32_t(address)
                      : cpu.exactCounting ? cpu.lastInstruction : cpu.read(UC_ARM_REG_PC);
  cpu.fail(Fault{pc, uint32_t(address),
                 faults::badAccess(type, uint32_t(address), cpu.read(UC_ARM_REG_SP))});
  return false;
}

Cpu::Cpu(GuestMemory& memory) : impl_(std::make_unique<Impl>(memory)) {}
Cpu::~Cpu() = default;

void Cpu::onSwi(SwiHandler handler) { impl_->handler = std::move(handler); }

uint32_t Cpu::reg(unsigned index) const { return impl_->read(kCoreRegisters.at(index)); }
void Cpu::setReg(unsigned index, uint32_t value) { impl_->write(kCoreRegisters.at(index), value); }

uint32_t Cpu::arg(unsigned index) const {
  if (index < 4) return reg(index);
  return impl_->memory.read32(reg(13) + 4 * (index - 4));
}

void Cpu::setResult(uint32_t value) { setReg(0, value); }
uint32_t Cpu::swiAddress() const { return impl_->swiAt; }
uint32_t Cpu::returnAddress() const { return reg(14); }

CallResult Cpu::call(uint32_t address, std::initializer_list<uint32_t> args) {
  return call(address, std::span<const uint32_t>(args.begin(), args.size()));
}

CallResult Cpu::call(uint32_t address, std::span<const uint32_t> args) {
  Impl& cpu = *impl_;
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
    cpu.executedBeforeCall = cpu.executed;
    cpu.write(UC_ARM_REG_CPSR, cpu.initialCpsr);
  }
  cpu.calls.emplace_back();
  CallResult result;
  try {
    cpu.placeArguments(args, depth > 0);
    cpu.run(address);
    result.r0 = cpu.read(UC_ARM_REG_R0);
  } catch (const GuestAccessError& error) {
    cpu.calls.back() = Fault{address, error.address, "stack overflow"};
  }
  result.fault = std::move(cpu.calls.back());
  cpu.calls.pop_back();
  if (depth > 0) uc_context_restore(cpu.engine.get(), cpu.savedContexts[depth - 1].get());
  return result;
}

void Cpu::abortCurrentCall(Fault fault) {
  if (impl_->calls.empty()) throw std::logic_error("abortCurrentCall: no guest call in progress");
  if (!impl_->calls.back()) impl_->calls.back() = std::move(fault);
}

void Cpu::setWatchdogBudget(uint64_t instructions) { impl_->budget = instructions; }

void Cpu::setInstructionCounting(bool on) {
  Impl& cpu = *impl_;
  if (!cpu.calls.empty()) throw std::logic_error("instruction counting changes between calls");
  if (on == cpu.exactCounting) return;
  uc_engine* engine = cpu.engine.get();
  if (on) {
    check(uc_hook_add(engine, &cpu.instructionHook, UC_HOOK_CODE,
                      reinterpret_cast<void*>(&Impl::onInstruction), &cpu, 1, 0),
          "instruction hook");
  } else {
    uc_hook_del(engine, cpu.instructionHook);
  }
  cpu.exactCounting = on;
  // Every block is translated again, with or without the instruction hook. (Flushing the whole
  // translation cache instead would touch all of the engine's 1 GiB code buffer.)
  for (const auto& region : cpu.memory.regions())
    if (region->perms & kExec)
      uc_ctl_remove_cache(engine, uint64_t(region->base), uint64_t(region->base) + region->size);
}

uint64_t Cpu::instructionsExecuted() const { return impl_->executed; }

int Cpu::depth() const { return int(impl_->calls.size()); }

}  // namespace emu

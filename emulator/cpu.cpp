/*
 * Holds what both CPU engines share: laying out ROM, stack and service stubs in guest memory,
 * passing service calls to the host's handler, and showing stops to a debugger. Cpu is a thin
 * front that checks arguments and call depth, then hands over to the Impl of the chosen engine. A
 * service call goes through serveSwi; a watchpoint stop goes through holdAtAccess and ask, and
 * goOn then sets up the next step. The address of the current service, the breakpoints and the
 * memory's write watches are state these paths share.
 */
#include "cpu.h"

#include <stdexcept>
#include <utility>

#include "cpu_engine.h"
#include "memory_map.h"

namespace emu {

namespace {

// The low 24 bits of the instruction carry the service number: service 0x12 gives 0xEF000012.
constexpr uint32_t kArmSwi = 0xEF000000;
constexpr uint32_t kArmBxLr = 0xE12FFF1E;
constexpr uint32_t kDataWordsSize = 0x1000;

// One setting for the whole process; a Cpu already built keeps its engine.
Engine chosenEngine = Engine::Dynarmic;

}  // namespace

void setDefaultEngine(Engine engine) { chosenEngine = engine; }
Engine defaultEngine() { return chosenEngine; }

std::optional<Engine> engineNamed(std::string_view name) {
  if (name == "dynarmic") return Engine::Dynarmic;
  if (name == "unicorn") return Engine::Unicorn;
  return std::nullopt;
}

Cpu::Impl::Impl(GuestMemory& mem) : memory(mem) {
  // Regions already mapped are kept, but the ROM's contents are written anew below.
  if (!memory.regionAt(map::kRomBase))
    memory.map(map::kRomBase, map::kRomSize, kRead | kExec, "firmware ROM");
  if (!memory.regionAt(map::kStackBase))
    memory.map(map::kStackBase, map::kStackSize, kRead | kWrite, "UI thread stack");
  // The poison goes in before the stubs, which it would otherwise wipe out.
  for (uint32_t at = map::kRomBase; at < map::kRomBase + map::kRomSize; at += 4)
    memory.write32(at, map::kPoisonWord);
  for (uint32_t service = 0; service < map::kStubCount; ++service) {
    // A stub is two words: the service call, then a return through LR to the guest code that
    // called the stub.
    memory.write32(map::stubAddress(service), kArmSwi | service);
    memory.write32(map::stubAddress(service) + 4, kArmBxLr);
  }
  memory.fill(map::kDataWordBase, 0, kDataWordsSize);
}

// Every path returns its own value: an optional declared first and returned would have all its
// bytes cleared at every service.
std::optional<Fault> Cpu::Impl::serveSwi(uint32_t at, uint32_t number) {
  // A handler may call guest code that asks for services itself, so this function can nest. Each
  // way out puts the outer address back, or swiAddress() would be wrong for the rest of the outer
  // service.
  uint32_t outer = std::exchange(swiAt, at);
  try {
    if (!handler) throw std::runtime_error("no SWI handler installed");
    handler(number);
    syncMemory();
    swiAt = outer;
    return std::nullopt;
  } catch (const GuestAccessError& error) {
    // This error knows the address accessed, so the fault carries it; the other faults give the
    // service call's own address twice.
    swiAt = outer;
    return Fault{at, error.address, error.what(), FaultKind::Service};
  } catch (const std::exception& error) {
    swiAt = outer;
    return Fault{at, at, error.what(), FaultKind::Service};
  } catch (...) {
    swiAt = outer;
    return Fault{at, at, "unknown exception in a SWI handler", FaultKind::Service};
  }
}

// Without a debugger the answer is to continue. The sync follows because a debugger may change
// guest memory during the stop.
Resume Cpu::Impl::ask(const Stop& stop) {
  Resume resume = debugger ? debugger->stopped(stop) : Resume::Continue;
  syncMemory();
  return resume;
}

// A watchpoint is shown at the instruction that made the access, as debuggers expect of this
// CPU: they step over it next, and that step (the access is done already) ends at once.
void Cpu::Impl::holdAtAccess(Stop stop, uint32_t next) {
  setReg(15, stop.pc);
  Resume resume = ask(stop);
  // A PC the debugger left alone moves past the access: shown at 0x8000, it goes on at 0x8004. A
  // PC it changed stands.
  if (reg(15) == stop.pc) setReg(15, next);
  if (resume == Resume::Step) hold(Stop{Stop::Step, reg(15)});
  else goOn(resume);
}

void Cpu::Impl::goOn(Resume resume) {
  // Cleared first, so that an earlier step does not outlive a continue.
  stepping = {};
  // A step from the return trap goes on to the next guest instruction run anywhere.
  bool atTrap = reg(15) == map::kReturnTrap;
  // A step is tied to the present call depth, except at the trap, where the next guest call will
  // run at another depth. The debugger is tested again because it may have detached during the
  // stop.
  if (resume == Resume::Step && debugger) stepping = {true, !atTrap, atTrap ? kAnyDepth : size_t(depth())};
  justResumed = true;
}

Cpu::Cpu(GuestMemory& memory, Engine engine)
    : impl_(engine == Engine::Unicorn ? makeUnicornCpu(memory) : makeDynarmicCpu(memory)) {}

Cpu::~Cpu() {
  if (!impl_->debugger) return;  // then it watches no writes
  // The callback from addWatchpoint holds a bare pointer to impl_, and the memory belongs to the
  // caller and may live longer; a later write would then reach a destroyed object.
  impl_->memory.setWriteWatch({});
  impl_->memory.clearWriteWatches();
}

void Cpu::onSwi(SwiHandler handler) { impl_->handler = std::move(handler); }

uint32_t Cpu::reg(unsigned index) const {
  if (index > 15) throw std::out_of_range("no such register");
  return impl_->reg(index);
}
void Cpu::setReg(unsigned index, uint32_t value) {
  if (index > 15) throw std::out_of_range("no such register");
  impl_->setReg(index, value);
}

// Follows the ARM calling convention: the first four arguments are in r0-r3, the rest on the
// stack, so index 5 is read at SP + 4. This holds only while SP is as it was at the call.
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
CallResult Cpu::call(uint32_t address, std::span<const uint32_t> args) { return impl_->call(address, args); }

void Cpu::abortCurrentCall(Fault fault) {
  if (impl_->depth() == 0) throw std::logic_error("abortCurrentCall: no guest call in progress");
  impl_->abortCurrentCall(std::move(fault));
}

void Cpu::setWatchdogBudget(uint64_t instructions) { impl_->setWatchdogBudget(instructions); }
void Cpu::setInstructionCounting(bool on) {
  if (impl_->depth() != 0) throw std::logic_error("instruction counting changes between calls");
  impl_->setInstructionCounting(on);
}
uint64_t Cpu::instructionsExecuted() const { return impl_->instructionsExecuted(); }
void Cpu::setInstructionsExecuted(uint64_t count) { impl_->setInstructionsExecuted(count); }
int Cpu::depth() const { return impl_->depth(); }

void Cpu::attachDebugger(Debugger* debugger) {
  if (!debugger) {
    impl_->breakpoints.clear();
    impl_->memory.clearWriteWatches();
  } else if (impl_->depth() == 0) {
    // Between calls the CPU rests at the return trap, which is where a debugger sees it. Set
    // here, not at construction: the JIT is built only when first needed.
    impl_->setReg(15, map::kReturnTrap);
  }
  impl_->attachDebugger(debugger);
}
// Bit 0 of a code address only marks Thumb, so 0x8001 and 0x8000 are one breakpoint.
void Cpu::addBreakpoint(uint32_t address) { impl_->breakpoints.insert(address & ~1u); }
void Cpu::removeBreakpoint(uint32_t address) { impl_->breakpoints.erase(address & ~1u); }
void Cpu::addWatchpoint(uint32_t address, uint32_t length, WatchKind kind) {
  impl_->addWatchpoint(address, length, kind);
  // Writes made by services go through the guest memory and not the engine, so they need a watch
  // there as well; a read watchpoint sets none.
  if (kind == WatchKind::Read) return;
  impl_->memory.setWriteWatch([impl = impl_.get()](uint32_t at, uint64_t length) {
    // The last address is inclusive: 4 bytes at 0x100 are 0x100 to 0x103.
    impl->serviceWrote(at, at + length - 1);
  });
  impl_->memory.watchWrites(address, length, true);
}
void Cpu::removeWatchpoint(uint32_t address, uint32_t length, WatchKind kind) {
  impl_->removeWatchpoint(address, length, kind);
  if (kind != WatchKind::Read) impl_->memory.watchWrites(address, length, false);
}
void Cpu::stepNext() { impl_->stepNext(); }
void Cpu::stopAtCount(uint64_t count) { impl_->stopAtCount(count); }
uint32_t Cpu::cpsr() const { return impl_->cpsr(); }
void Cpu::setCpsr(uint32_t value) { impl_->setCpsr(value); }

void Cpu::setBlockProfiling(bool on) { impl_->setBlockProfiling(on); }
const std::unordered_map<uint32_t, uint64_t>& Cpu::blockCounts() const { return impl_->blockCounts; }

// Moves the counts of blocks that start in [begin, end) out of the live table, so that code placed
// there later counts from zero. A block that starts before begin stays, even if it runs into the
// range.
std::unordered_map<uint32_t, uint64_t> Cpu::takeBlockCounts(uint32_t begin, uint32_t end) {
  std::unordered_map<uint32_t, uint64_t> taken;
  std::erase_if(impl_->blockCounts, [&](const auto& entry) {
    if (entry.first < begin || entry.first >= end) return false;
    taken.insert(entry);
    return true;
  });
  return taken;
}

}  // namespace emu

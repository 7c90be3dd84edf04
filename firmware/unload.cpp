// Ending a module: what it left registered is reported and removed, so nothing can call into
// freed code; its image is then freed and poisoned. Guest faults end here too.
#include "emulator/memory_map.h"
#include "firmware/phone.h"
#include "firmware/logic/hex.h"
#include "firmware/services/service_call.h"

namespace fw {

void Phone::reportLeak(ModuleId module, const char* what, const std::string& detail) {
  stats_.leaks++;
  if (leaksNoted_) leaksNoted_->push_back(std::string(what) + ": " + detail);
  trace_.emit(now(), TraceKind::Leak, [&](TraceRecord& r) {
    r.field("module", moduleName(module)).field("what", what).field("detail", detail);
  });
}

// With reportLeaks false the same things are removed, but neither leaks nor overruns are reported.
// A second call for the same module does nothing.
void Phone::unload(Module& module, bool reportLeaks) {
  if (!module.alive) return;
  ModuleId id = module.id;
  // Matching by address as well as by owner catches what other modules registered with code in
  // this image.
  auto inImage = [&](uint32_t address) { return module.contains(address); };
  auto leak = [&](const char* what, const std::string& detail) {
    if (reportLeaks) reportLeak(id, what, detail);
  };

  for (const std::string& hook : hooks_.removeHooksOf(id, inImage)) leak("hook", hook);
  // Its timers go, and so do other modules' pending timers and deferred calls into its code.
  for (Timer* timer : timers_->where([&](const Timer& t) { return t.owner == id || (t.pending() && inImage(t.callback)); })) {
    // The event is cancelled before the timer is erased, because erase leaves it in the scheduler.
    // The leak is charged to the unloaded module even when another module owns the timer.
    if (timer->pending()) {
      leak("timer", "timer " + std::to_string(timer->id) + " pending");
      scheduler_.cancel(timer->due);
    }
    // Another module's timer only goes dormant, so its id stays valid and its owner can restart it
    // with a new callback.
    if (timer->owner == id) timers_->erase(timer->id);
    else timers_->makeDormant(*timer);
  }
  for (const std::string& call : hooks_.removeDeferredOf(id, inImage)) leak("hook", call);
  for (Book* book : books_->ownedBy(id)) {
    leak("book", book->name);
    // Both values are copied first, as the book is not to be used after remove. A record the book
    // owns is released here, ahead of the block loop, so it is not reported a second time as a
    // leaked block.
    uint32_t record = book->record;
    bool ownsRecord = book->ownsRecord;
    boxes_.closeOwnedBy(record);
    books_->remove(record);
    if (ownsRecord) heap_.release(record);
  }
  for (uint32_t list : lists_.ownedBy(id)) {
    leak("block", "list at " + hex32(list));
    lists_.release(list);
  }
  for (uint32_t text : texts_.ownedBy(id)) {
    leak("text", hex32(text));
    texts_.release(text);
  }
  for (int handle : files_.ownedBy(id)) {
    leak("file", files_.describe(handle));
    files_.close(handle);
  }
  for (const HeapBlock& block : heap_.ownedBy(id)) {
    // The guard has to be checked while the block is still allocated.
    if (reportLeaks && !heap_.guardIntact(block)) reportOverrun(id, block);
    leak("block", std::to_string(block.size) + " bytes at " + hex32(block.address));
    heap_.release(block.address);
  }

  module.alive = false;
  if (profiling_) module.profiledBlocks = cpu_.takeBlockCounts(module.base(), module.base() + module.size());
  // Only whole words are written, so nothing past the image is touched: a size of 10 poisons
  // offsets 0 and 4 and leaves the last two bytes.
  for (uint32_t offset = 0; offset + 4 <= module.size(); offset += 4)
    memory_.write32(module.base() + offset, emu::map::kPoisonWord);
  // Code elsewhere may still hold pointers into the image: its addresses go to a new block only
  // when nothing else fits, so such a late call faults as a call into the unloaded module.
  heap_.quarantine(module.base());
  if (trace_.wants(TraceKind::Unload))
    trace_.emit(now(), TraceKind::Unload, [&](TraceRecord& r) {
      r.field("module", module.name).field("base", module.base()).field("size", module.size());
    });
  // Listeners run last and see the module already dead, with its registrations gone.
  for (auto& fn : modulesChanged_) fn();
}

// Returns 1 when something was freed, 0 for a null or refused block, and throws ServiceFault for
// an address that starts no block or for an overrun of the caller's own block.
uint32_t Phone::memFree(ModuleId caller, uint32_t block) {
  if (!block) return 0;
  // A module's base is tested before the heap, because a plain release of the image would leave
  // its hooks and timers pointing into it.
  if (Module* module = modules_.byBase(block)) {
    unload(*module);
    return 1;
  }
  const HeapBlock* found = heap_.find(block);
  // An address inside a live block is surely a wild free. One outside every block may have been
  // freed before, so the message names both cases.
  if (!found)
    throw ServiceFault("MemFree of " + hex32(block) + ", which starts no block: " +
                       (heap_.holding(block) ? "a wild free" : "a double or wild free"));
  // Only blocks held by the firmware are refused; a module may free another module's block.
  if (found->owner == kFirmware && caller != kFirmware) {
    reportRefusal(caller, "MemFree", "the firmware holds the block at " + hex32(block));
    return 0;
  }
  // The copy and the guard check come before release, after which found must not be used.
  HeapBlock freed = *found;
  bool overrun = !heap_.guardIntact(freed);
  heap_.release(block);
  if (overrun && freed.owner != caller) reportOverrun(freed.owner, freed);
  // The block is already released when this throws. The fault address is the first byte past it:
  // 0x20 bytes at 0x1000 give 0x1020. Overrunning another module's block is only reported, against
  // its owner, and the free succeeds.
  if (overrun && freed.owner == caller)
    throw ServiceFault("heap overrun past the block of " + std::to_string(freed.size) + " bytes at " +
                           hex32(block) + ", found at MemFree",
                       block + freed.size);
  return 1;
}

// A refusal is traced but is not counted as a fault or added to faultLog_.
void Phone::reportRefusal(ModuleId module, const char* service, const std::string& reason) {
  trace_.emit(now(), TraceKind::Refused, [&](TraceRecord& r) {
    r.field("module", moduleName(module)).field("svc", service).field("reason", reason);
  });
}

// Unlike reportFault, this leaves the module running and makes no crash report. The pc is where
// the CPU stands when the damage is found, not the instruction that wrote past the block.
void Phone::reportOverrun(ModuleId module, const HeapBlock& block) {
  stats_.faults++;
  std::string reason =
      "heap overrun past the block of " + std::to_string(block.size) + " bytes at " + hex32(block.address);
  trace_.emit(now(), TraceKind::Fault, [&](TraceRecord& r) {
    r.field("module", moduleName(module))
        .field("pc", cpu_.reg(15))
        .field("symbol", nullptr)
        .field("addr", block.address + block.size)
        .field("reason", reason);
  });
  faultLog_.push_back((module ? moduleName(module) : std::string("firmware")) + ": " + reason);
}

void Phone::reportFault(ModuleId suspect, const emu::Fault& fault) {
  stats_.faults++;
  // The module whose code faulted is guilty; for a call into an unloaded image, the live module
  // that made it (the dead one cannot answer for it).
  Module* at = modules_.at(fault.pc, true);
  Module* caller = modules_.find(suspect);
  // Live code at the pc is blamed itself. Dead code passes the blame to the suspect if that one is
  // alive, and otherwise keeps it. With no module at the pc the suspect is blamed, and if there is
  // none the log says firmware.
  Module* guilty = at && (at->alive || !caller || !caller->alive) ? at : caller;
  std::string reason = fault.reason;
  if (at && !at->alive) reason = "call into unloaded module " + at->name + " (" + reason + ")";
  auto serviceName = [this](uint32_t number) -> const char* {
    const ServiceInfo* service = registry_.find(number);
    return service ? service->name : nullptr;
  };
  // The report is made before unload, which overwrites the guilty module's image with poison.
  CrashReport report = makeCrashReport(memory_, serviceName, modules_, guilty, fault, reason);
  trace_.emit(now(), TraceKind::Fault, [&](TraceRecord& r) { report.traceFields(r); });
  faultLog_.push_back((guilty ? report.module : std::string("firmware")) + ": " + report.reason + " at " +
                      hex32(fault.pc) + (report.symbol.empty() ? "" : " (" + report.symbol + ")"));
  // The move empties report, so the trace and the log line have to use it first.
  crashReports_.push_back(std::move(report));
  if (guilty && guilty->alive) unload(*guilty);
}

}  // namespace fw

/*
 * Keeps the key hooks, the event hooks by event code and a queue of deferred calls, and calls them
 * in the guest. Registration goes through set, which holds modules other than the firmware to a
 * quota, with counts kept beside the lists; whatever removes a hook has to call forget to keep
 * them in step. deliverKey and raiseEvent both use run, which calls hooks newest first until one
 * takes the input. Deferred calls wait until runDeferred empties the queue.
 */
#include "firmware/input/hooks.h"

#include <algorithm>
#include <span>

#include "firmware/constants.h"
#include "firmware/kernel/modules.h"
#include "firmware/kernel/scheduler.h"
#include "firmware/logic/hex.h"
#include "firmware/monitor/trace.h"

namespace fw {

bool Hooks::set(HookList& list, std::map<ModuleId, uint32_t>& count, uint32_t quota, const char* service,
               const Hook& hook, bool add) {
  if (!add) {
    if (list.remove(hook)) forget(count, hook.owner);
    return true;
  }
  // Adding a hook already listed only moves it, so it passes at a full quota, and add's false
  // answer keeps it from being counted twice.
  if (list.contains(hook) || hook.owner == kFirmware || count[hook.owner] < quota) {
    if (list.add(hook) && hook.owner != kFirmware) count[hook.owner]++;
    return true;
  }
  guest_.reportRefusal(hook.owner, service, "the module holds its quota of " + std::to_string(quota) + " hooks");
  return false;
}

void Hooks::forget(std::map<ModuleId, uint32_t>& count, ModuleId owner) {
  auto it = count.find(owner);
  // The firmware has no count, so its hooks find no entry; a count that reaches 0 is dropped.
  if (it != count.end() && --it->second == 0) count.erase(it);
}

bool Hooks::setKeyHook(ModuleId owner, uint32_t fn, bool add) {
  return set(keyHooks_, keyHooksBy_, kKeyHooksPerModule, "SetKeyHook", {owner, fn}, add);
}

bool Hooks::setEventHook(ModuleId owner, uint32_t event, uint32_t fn, bool add) {
  auto found = eventHooks_.find(event);
  if (found == eventHooks_.end()) {
    if (!add) return true;
    found = eventHooks_.try_emplace(event).first;
  }
  bool done = set(found->second, eventHooksBy_, kEventHooksPerModule, "SetEventHook", {owner, fn}, add);
  // An event keeps a list only while it has hooks: taking out the last one, or a refusal on a new
  // list, leaves it empty and it goes.
  if (found->second.empty()) eventHooks_.erase(found);
  return done;
}

void Hooks::defer(ModuleId owner, uint32_t fn) { deferred_.push_back({owner, fn}); }

bool Hooks::run(const HookList& hooks, FunctionRef<const HookList*()> live, std::initializer_list<uint32_t> args,
                bool (*takes)(uint32_t)) {
  // The hooks as they are now (a hook may add or remove hooks), newest first; a phone has a
  // few, kept on the stack.
  constexpr size_t kOnStack = 8;
  Hook onStack[kOnStack];
  std::vector<Hook> onHeap;
  std::span<Hook> newestFirst;
  if (hooks.size() <= kOnStack) {
    newestFirst = std::span<Hook>(onStack, hooks.size());
  } else {
    onHeap.resize(hooks.size());
    newestFirst = onHeap;
  }
  std::reverse_copy(hooks.begin(), hooks.end(), newestFirst.begin());
  for (const Hook& hook : newestFirst) {
    // Asked again before each call, since the previous hook may have removed this one or the whole
    // list; hooks itself may be gone by then and is not used after the copy. A hook added
    // meanwhile is not in the copy and waits for a later run.
    const HookList* now = live();
    if (!now || !now->contains(hook)) continue;
    auto result = guest_.callGuest(hook.owner, hook.fn, args);
    if (result && takes(*result)) return true;
  }
  return false;
}

bool Hooks::deliverKey(int key, uint32_t mode) {
  bool kept = run(keyHooks_, [this] { return &keyHooks_; }, {uint32_t(key), 0, mode},
                  [](uint32_t answer) { return answer != 0; });
  trace_.emit(clock_.now(), TraceKind::Key, [&](TraceRecord& r) {
    if (const char* name = findConstantName("KEY_", uint32_t(key))) r.field("key", name);
    else r.field("key", std::to_string(key));
    r.field("code", key).key("mode");
    if (const char* modeName = findConstantName("KBD_", mode)) r.value(modeName);
    else r.hex(mode);
    r.field("kept", kept);
  });
  return kept;
}

bool Hooks::raiseEvent(uint32_t code) {
  bool taken = false;
  auto it = eventHooks_.find(code);
  if (it != eventHooks_.end()) {
    uint32_t message = ram_.allocRecord(16);
    ram_.memory().write32(message, code);
    // Only an answer of exactly 1 takes an event, where any nonzero one keeps a key: 2 keeps a key
    // but passes an event on.
    taken = run(
        it->second,
        [this, code]() -> const HookList* {
          // A hook may remove the last hook of its event, and setEventHook then erases the list,
          // so it is looked up by code each time.
          auto live = eventHooks_.find(code);
          return live == eventHooks_.end() ? nullptr : &live->second;
        },
        {message}, [](uint32_t answer) { return answer == 1; });
    ram_.freeRecord(message);
  }
  trace_.emit(clock_.now(), TraceKind::Event, [&](TraceRecord& r) {
    r.key("name");
    if (const char* name = findConstantName("", code)) r.value(name);
    else r.hex(code);
    r.field("code", code).field("taken", taken);
  });
  return taken;
}

void Hooks::runDeferred() {
  while (!deferred_.empty()) {
    DeferredCall call = deferred_.front();
    // Taken off before the call, which may defer more; those go to the back and run in this same
    // loop.
    deferred_.pop_front();
    auto* m = modules_.find(call.owner);
    if (call.owner != kFirmware && (!m || !m->alive)) continue;
    // A call turned down here is already off the queue and is dropped.
    if (guest_.withinInstantBudget(call.owner, call.fn)) guest_.callGuest(call.owner, call.fn, {});
  }
}

std::vector<std::string> Hooks::removeHooksOf(ModuleId owner,
                                              const std::function<bool(uint32_t)>& inImage) {
  std::vector<std::string> removed;
  keyHooks_.removeIf([&](const Hook& h) {
    // Goes by owner or by address: a hook another module set on a function in this image goes too,
    // which is why forget is given h.owner and not owner.
    if (h.owner != owner && !inImage(h.fn)) return false;
    removed.push_back("key hook " + hex32(h.fn));
    forget(keyHooksBy_, h.owner);
    return true;
  });
  for (auto& [code, hooks] : eventHooks_)
    hooks.removeIf([&](const Hook& h) {
      if (h.owner != owner && !inImage(h.fn)) return false;
      removed.push_back("event " + hex32(code) + " hook " + hex32(h.fn));
      forget(eventHooksBy_, h.owner);
      return true;
    });
  // Done after the loop, since erasing the entry it stands on would invalidate its iterator.
  std::erase_if(eventHooks_, [](auto& entry) { return entry.second.empty(); });
  return removed;
}

std::vector<std::string> Hooks::removeDeferredOf(ModuleId owner, const std::function<bool(uint32_t)>& inImage) {
  std::vector<std::string> removed;
  std::erase_if(deferred_, [&](const DeferredCall& d) {
    if (d.owner != owner && !inImage(d.fn)) return false;
    removed.push_back("deferred call " + hex32(d.fn));
    return true;
  });
  return removed;
}

namespace {

void saveCounts(StateWriter& out, const std::map<ModuleId, uint32_t>& counts) {
  out.count(counts.size());
  for (auto& [owner, count] : counts) {
    out.i32(owner);
    out.u32(count);
  }
}

std::map<ModuleId, uint32_t> loadCounts(StateReader& in) {
  std::map<ModuleId, uint32_t> counts;
  for (size_t n = in.count(8); n > 0; --n) {
    ModuleId owner = in.i32();
    counts[owner] = in.u32();
  }
  return counts;
}

}  // namespace

void Hooks::save(StateWriter& out) const {
  out.begin("hook");
  keyHooks_.save(out);
  out.count(eventHooks_.size());
  for (auto& [event, list] : eventHooks_) {
    out.u32(event);
    list.save(out);
  }
  saveCounts(out, keyHooksBy_);
  saveCounts(out, eventHooksBy_);
  out.count(deferred_.size());
  for (const DeferredCall& call : deferred_) {
    out.i32(call.owner);
    out.u32(call.fn);
  }
  out.end();
}

void Hooks::load(StateReader& in) {
  in.begin("hook");
  keyHooks_.load(in);
  // HookList::load replaces its own content, but this map and the queue are filled entry by entry,
  // so they are cleared first.
  eventHooks_.clear();
  for (size_t n = in.count(16); n > 0; --n) {
    uint32_t event = in.u32();
    eventHooks_[event].load(in);
  }
  keyHooksBy_ = loadCounts(in);
  eventHooksBy_ = loadCounts(in);
  deferred_.clear();
  for (size_t n = in.count(8); n > 0; --n) {
    ModuleId owner = in.i32();
    deferred_.push_back({owner, in.u32()});
  }
  in.end();
}

}  // namespace fw

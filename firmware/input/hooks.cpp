/*
 * Keeps the guest functions that modules register for keys and events, and the calls they put off.
 * Keys and events both go through run(), which calls hooks newest first until one takes the
 * matter, and each delivery is traced with its outcome. Deferred calls wait in a queue until
 * runDeferred() empties it. Guest code may change the hook lists while it runs, so run() works on
 * a copy.
 */
#include "firmware/input/hooks.h"

#include <algorithm>
#include <span>

#include "firmware/constants.h"
#include "firmware/phone.h"

namespace fw {

void Hooks::setKeyHook(ModuleId owner, uint32_t fn, bool add) {
  // Removing first means a hook is held once per owner and function; adding it again makes it the
  // newest, so it is asked first.
  std::erase_if(keyHooks_, [&](auto& h) { return h.owner == owner && h.fn == fn; });
  if (add) keyHooks_.push_back({owner, fn});
}

void Hooks::setEventHook(ModuleId owner, uint32_t event, uint32_t fn, bool add) {
  auto& hooks = eventHooks_[event];
  std::erase_if(hooks, [&](auto& h) { return h.owner == owner && h.fn == fn; });
  if (add) hooks.push_back({owner, fn});
  // An event without hooks has no entry, which spares raiseEvent() the message record.
  if (hooks.empty()) eventHooks_.erase(event);
}

void Hooks::defer(ModuleId owner, uint32_t fn) { deferred_.push_back({owner, fn}); }

bool Hooks::run(const std::vector<Hook>& hooks, FunctionRef<const std::vector<Hook>*()> live,
                std::initializer_list<uint32_t> args, bool (*takes)(uint32_t)) {
  // The hooks as they are now (a hook may add or remove hooks), newest first; a phone has a
  // few, kept on the stack.
  constexpr size_t kOnStack = 8;
  Hook onStack[kOnStack];
  std::vector<Hook> onHeap;
  std::span<Hook> newestFirst;
  // Up to 8 hooks are copied to the stack, 9 or more to the heap. The list passed in is not read
  // after the copy, because a hook may remove the last hook of its event and so destroy that list.
  if (hooks.size() <= kOnStack) {
    newestFirst = std::span<Hook>(onStack, hooks.size());
  } else {
    onHeap.resize(hooks.size());
    newestFirst = onHeap;
  }
  std::reverse_copy(hooks.begin(), hooks.end(), newestFirst.begin());
  for (const Hook& hook : newestFirst) {
    const std::vector<Hook>* now = live();
    // A hook removed by one called before it is skipped, and one added during the run waits for
    // the next delivery. The live list is fetched anew each time, as its event entry may have
    // gone.
    if (!now || std::find(now->begin(), now->end(), hook) == now->end()) continue;
    auto result = phone_.callGuest(hook.owner, hook.fn, args);
    // A call without a result counts as not taken, and the next hook is asked.
    if (result && takes(*result)) return true;
  }
  return false;
}

bool Hooks::deliverKey(int key, uint32_t mode) {
  // Any answer but 0 keeps a key from older hooks, whereas an event is taken by the answer 1
  // alone.
  bool kept = run(keyHooks_, [this] { return &keyHooks_; }, {uint32_t(key), 0, mode},
                  [](uint32_t answer) { return answer != 0; });
  Trace& trace = phone_.trace();
  if (trace.wants(TraceKind::Key)) {
    auto name = constantName("KEY_", uint32_t(key));
    auto modeName = constantName("KBD_", mode);
    trace.emit(phone_.now(), TraceKind::Key,
               {{"key", name ? *name : std::to_string(key)},
                {"code", key},
                {"mode", modeName ? *modeName : hex32(mode)},
                {"kept", kept}});
  }
  return kept;
}

bool Hooks::raiseEvent(uint32_t code) {
  bool taken = false;
  auto it = eventHooks_.find(code);
  if (it != eventHooks_.end()) {
    // The hooks share one 16-byte record with the event code in its first word. It is released
    // once they have run, so its address is good only during the delivery.
    uint32_t message = phone_.allocRecord(16);
    phone_.memory().write32(message, code);
    taken = run(
        it->second,
        [this, code]() -> const std::vector<Hook>* {
          auto live = eventHooks_.find(code);
          return live == eventHooks_.end() ? nullptr : &live->second;
        },
        {message}, [](uint32_t answer) { return answer == 1; });
    phone_.firmwareRam().release(message);
  }
  Trace& trace = phone_.trace();
  if (trace.wants(TraceKind::Event)) {
    auto name = constantName("", code);
    trace.emit(phone_.now(), TraceKind::Event,
               {{"name", name ? *name : hex32(code)}, {"code", code}, {"taken", taken}});
  }
  return taken;
}

void Hooks::runDeferred() {
  while (!deferred_.empty()) {
    DeferredCall call = deferred_.front();
    // Taken off the queue before the call, which may defer more; those run in this same loop.
    deferred_.pop_front();
    auto* m = phone_.modules().find(call.owner);
    // Calls of the firmware itself have no module to be alive; those of a module that has gone are
    // dropped.
    if (call.owner != kFirmware && (!m || !m->alive)) continue;
    if (phone_.withinInstantBudget(call.owner, call.fn)) phone_.callGuest(call.owner, call.fn, {});
  }
}

std::vector<std::string> Hooks::removeHooksOf(ModuleId owner,
                                              const std::function<bool(uint32_t)>& inImage) {
  std::vector<std::string> removed;
  std::erase_if(keyHooks_, [&](const Hook& h) {
    // Matches by owner or by address, so a hook registered under another owner goes too when its
    // function lies in the image. The answer describes what was removed.
    if (h.owner != owner && !inImage(h.fn)) return false;
    removed.push_back("key hook " + hex32(h.fn));
    return true;
  });
  for (auto& [code, hooks] : eventHooks_)
    std::erase_if(hooks, [&](const Hook& h) {
      if (h.owner != owner && !inImage(h.fn)) return false;
      removed.push_back("event " + hex32(code) + " hook " + hex32(h.fn));
      return true;
    });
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

}  // namespace fw

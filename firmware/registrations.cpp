// What modules register with the firmware: key and event hooks, timers.
#include "firmware/phone.h"

namespace fw {

// Any earlier entry for the same module and function goes first, so registering twice leaves one
// hook, moved to the end of the list. Removing one that is absent changes nothing.
void Phone::setKeyHook(ModuleId module, uint32_t fn, bool add) {
  std::erase_if(keyHooks_, [&](auto& h) { return h.module == module && h.fn == fn; });
  if (add) keyHooks_.push_back({module, fn});
}

void Phone::setEventHook(ModuleId module, uint32_t event, uint32_t fn, bool add) {
  auto& hooks = eventHooks_[event];
  std::erase_if(hooks, [&](auto& h) { return h.module == module && h.fn == fn; });
  if (add) hooks.push_back({module, fn});
  // The lookup above creates a list even when a removal finds none, so an empty one is dropped
  // again.
  if (hooks.empty()) eventHooks_.erase(event);
}

uint16_t Phone::startTimer(ModuleId module, uint32_t ms, uint32_t callback, uint32_t value,
                           Timer* timer) {
  const char* op = timer ? "restart" : "start";
  if (!timer) timer = timers_.create(module);
  if (!timer) return 0;
  // The callback gets the address of this word, not the id itself: id 3 has its word at
  // timerIdWords_ + 6.
  timer->idWord = timerIdWords_ + 2 * timer->id;
  memory_.write16(timer->idWord, timer->id);
  scheduler_.cancel(timer->due);
  timer->callback = callback;
  timer->value = value;
  timer->ms = ms;
  uint16_t id = timer->id;
  // The action keeps the id and owner rather than the pointer, and looks the timer up again when
  // due; if it is gone by then, nothing runs.
  timer->due = scheduler_.after(ms, [this, id, module] {
    Timer* t = timers_.findOwned(id, module);
    if (!t) return;
    // Dormant before the callback runs, so a restart made inside the callback is not undone
    // afterwards.
    timers_.makeDormant(*t);
    if (trace_.wants(TraceKind::Timer))
      trace_.emit(now(), TraceKind::Timer, {{"module", moduleName(module)}, {"id", id}, {"op", "fire"}, {"ms", t->ms}});
    callGuest(module, t->callback, {t->idWord, t->value});
  });
  if (trace_.wants(TraceKind::Timer))
    trace_.emit(now(), TraceKind::Timer, {{"module", moduleName(module)}, {"id", id}, {"op", op}, {"ms", ms}});
  return id;
}

uint32_t Phone::stopTimer(Timer& timer) {
  if (!timer.pending()) return 0;
  scheduler_.cancel(timer.due);
  timers_.makeDormant(timer);
  if (trace_.wants(TraceKind::Timer))
    trace_.emit(now(), TraceKind::Timer, {{"module", moduleName(timer.owner)}, {"id", timer.id}, {"op", "stop"}, {"ms", timer.ms}});
  return 1;
}

uint32_t Phone::folderPathAddress(const std::u16string& path) {
  auto [it, fresh] = folderPaths_.try_emplace(path, 0);
  if (fresh) it->second = firmwareString16(path);
  return it->second;
}

}  // namespace fw

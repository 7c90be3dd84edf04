/*
 * Keeps the modules' one-shot timers in a table by 16-bit id and runs their guest callbacks from
 * the scheduler. A timer that fires or is stopped goes dormant but keeps its id, so its owner can
 * restart it. Dormant timers are also listed by age, and create recycles from that list once all
 * ids are taken.
 */
#include "firmware/timers.h"

#include "firmware/phone.h"

namespace fw {

Timers::Timers(Phone& phone) : phone_(phone), idWords_(phone.allocRecord(2 * 0x10000)) {}

uint16_t Timers::start(ModuleId owner, uint32_t ms, uint32_t callback, uint32_t value, Timer* timer) {
  const char* op = timer ? "restart" : "start";
  if (!timer) timer = create(owner);
  if (!timer) return 0;
  // Each id has its own 16-bit word, id 3 at offset 6. The callback gets this word's address, so
  // it can serve as a restart slot.
  timer->idWord = idWords_ + 2 * timer->id;
  phone_.memory().write16(timer->idWord, timer->id);
  Scheduler& scheduler = phone_.scheduler();
  scheduler.cancel(timer->due);
  timer->callback = callback;
  timer->value = value;
  timer->ms = ms;
  uint16_t id = timer->id;
  // The event holds the id, not a pointer, because the timer may be erased or change owner before
  // it is due.
  timer->due = scheduler.after(ms, [this, id, owner] {
    Timer* t = findOwned(id, owner);
    if (!t) return;
    // Going dormant must come before the guest call: the callback may restart this timer, and
    // clearing due afterwards would lose the new event.
    makeDormant(*t);
    if (phone_.trace().enabled())
      phone_.trace().emit(phone_.now(), "timer",
                          {{"module", phone_.moduleName(owner)}, {"id", id}, {"op", "fire"}, {"ms", t->ms}});
    phone_.callGuest(owner, t->callback, {t->idWord, t->value});
  });
  if (phone_.trace().enabled())
    phone_.trace().emit(phone_.now(), "timer",
                        {{"module", phone_.moduleName(owner)}, {"id", id}, {"op", op}, {"ms", ms}});
  return id;
}

uint32_t Timers::stop(Timer& timer) {
  if (!timer.pending()) return 0;
  phone_.scheduler().cancel(timer.due);
  makeDormant(timer);
  if (phone_.trace().enabled())
    phone_.trace().emit(phone_.now(), "timer",
                        {{"module", phone_.moduleName(timer.owner)}, {"id", timer.id}, {"op", "stop"}, {"ms", timer.ms}});
  return 1;
}

// Ids wrap from 0xFFFF to 1, since 0 means failure. The result is null when all 65535 timers are
// pending.
Timer* Timers::create(ModuleId owner) {
  while (timers_.size() < 0xFFFF) {  // a free id exists
    uint16_t id = next_;
    next_ = next_ == 0xFFFF ? 1 : next_ + 1;
    if (!timers_.contains(id)) {
      auto& timer = timers_[id];
      timer.id = id;
      timer.owner = owner;
      return &timer;
    }
  }
  while (!dormant_.empty()) {
    auto oldest = dormant_.begin();
    Timer& timer = timers_.at(oldest->second);
    dormant_.erase(oldest);
    // Restarting leaves the old dormant entry behind; it is dropped here instead.
    if (timer.pending()) continue;
    timer = Timer{timer.id, owner, 0, 0, 0, timer.idWord, {}, 0};
    return &timer;
  }
  return nullptr;
}

Timer* Timers::findOwned(uint16_t id, ModuleId owner) {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.owner == owner ? &it->second : nullptr;
}

void Timers::makeDormant(Timer& timer) {
  timer.due = {};
  if (timer.dormantSince) dormant_.erase(timer.dormantSince);
  // Counting up first keeps 0 free to mean never listed.
  timer.dormantSince = ++dormantSeq_;
  dormant_[timer.dormantSince] = timer.id;
}

// The scheduled event is not cancelled here; callers cancel a pending one first.
void Timers::erase(uint16_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  if (it->second.dormantSince) dormant_.erase(it->second.dormantSince);
  timers_.erase(it);
}

std::vector<Timer*> Timers::ownedBy(ModuleId owner) {
  std::vector<Timer*> list;
  for (auto& [id, timer] : timers_)
    if (timer.owner == owner) list.push_back(&timer);
  return list;
}

size_t Timers::pendingCount() const {
  size_t n = 0;
  for (auto& [id, timer] : timers_) n += timer.pending();
  return n;
}

}  // namespace fw

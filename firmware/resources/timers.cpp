/*
 * Runs one-shot timers for modules on top of the scheduler: start queues a task, and when it comes
 * due fire makes the timer dormant and calls the guest's callback. A timer sits in the slot
 * numbered by its id, and is pending while `due` is set. The per-module pending count has to
 * change together with `due`. Dormant timers are chained by id from oldest to newest, 0 meaning
 * none, and create takes ids back from the old end once all 65535 are in use.
 */
#include "firmware/resources/timers.h"

#include "firmware/kernel/modules.h"
#include "firmware/monitor/trace.h"

namespace fw {

Timers::Timers(RecordRam& ram, GuestCalls& guest, Scheduler& scheduler, Trace& trace, const ModuleTable& modules)
    : ram_(ram), guest_(guest), scheduler_(scheduler), trace_(trace), modules_(modules),
      idWords_(ram.allocRecord(2 * 0x10000)) {
  scheduler_.onWork(Work::ModuleTimer, [this](const Task& task) { fire(uint16_t(task.a), ModuleId(task.b)); });
}

// Looked up by id and owner, since the timer may have been erased, or its id passed to another
// module. It becomes dormant before the callback runs, so the callback finds it no longer pending
// and can arm it again. When the instant budget refuses the call, the timer is dormant all the
// same.
void Timers::fire(uint16_t id, ModuleId owner) {
  Timer* timer = findOwned(id, owner);
  if (!timer) return;
  makeDormant(*timer);
  trace(owner, id, "fire", timer->ms);
  if (guest_.withinInstantBudget(owner, timer->callback)) guest_.callGuest(owner, timer->callback, {idWord(id), timer->value});
}

uint16_t Timers::start(ModuleId owner, uint32_t ms, uint32_t callback, uint32_t value, Timer* timer,
                       const char* service) {
  const char* op = timer ? "restart" : "start";
  // Re-arming a pending timer adds nothing to the count, so it passes even at the quota. The test
  // precedes create, so a refusal takes no id and reclaims no dormant timer.
  if (!(timer && timer->pending())) {
    auto pending = pendingBy_.find(owner);
    if (pending != pendingBy_.end() && pending->second >= kPendingPerModule) {
      // Built once: a module at its quota may ask again on every key.
      static const std::string reason =
          "the module has its quota of " + std::to_string(kPendingPerModule) + " timers pending";
      guest_.reportRefusal(owner, service, reason);
      return 0;
    }
  }
  if (!timer) timer = create(owner);
  if (!timer) return 0;
  ram_.memory().write16(idWord(timer->id), timer->id);
  Scheduler& scheduler = scheduler_;
  // Counted only if there was nothing to cancel; a timer that was still pending is in the count
  // already.
  if (!scheduler.cancel(timer->due)) countPending(owner, +1);
  timer->callback = callback;
  timer->value = value;
  timer->ms = ms;
  uint16_t id = timer->id;
  timer->due = scheduler.after(ms, {Work::ModuleTimer, id, uint32_t(owner)});
  trace(owner, id, op, ms);
  return id;
}

uint32_t Timers::stop(Timer& timer) {
  if (!timer.pending()) return 0;
  scheduler_.cancel(timer.due);
  makeDormant(timer);
  trace(timer.owner, timer.id, "stop", timer.ms);
  return 1;
}

void Timers::countPending(ModuleId owner, int change) {
  uint32_t& count = pendingBy_[owner];
  // A change of -1 becomes 0xFFFFFFFF and works by unsigned wraparound: 3 turns into 2. Entries
  // that reach 0 are dropped.
  count += uint32_t(change);
  if (count == 0) pendingBy_.erase(owner);
}

void Timers::trace(ModuleId owner, uint16_t id, const char* op, uint32_t ms) {
  trace_.emit(scheduler_.now(), TraceKind::Timer, [&](TraceRecord& r) {
    r.field("module", modules_.nameOf(owner)).field("id", id).field("op", op).field("ms", ms);
  });
}

Timer* Timers::create(ModuleId owner) {
  while (used_ < 0xFFFF) {  // a free id exists
    uint16_t id = next_;
    next_ = next_ == 0xFFFF ? 1 : next_ + 1;
    if (slots_.size() <= id) slots_.resize(size_t(id) + 1);
    Slot& s = slots_[id];
    if (s.used) continue;
    s = Slot{};
    s.used = true;
    s.timer.id = id;
    s.timer.owner = owner;
    used_++;
    return &s.timer;
  }
  // A re-armed timer may still be in the chain. It is unlinked and passed over here, and
  // makeDormant links it again later. A reclaimed timer keeps its id but loses its old owner,
  // callback and value.
  while (oldest_) {
    Slot& s = slots_[oldest_];
    unlink(s);
    if (s.timer.pending()) continue;
    s.timer = Timer{s.timer.id, owner};
    return &s.timer;
  }
  return nullptr;
}

Timer* Timers::findOwned(uint16_t id, ModuleId owner) {
  Slot* s = slot(id);
  return s && s->timer.owner == owner ? &s->timer : nullptr;
}

// Puts the timer at the newest end, moving it if it is still linked: with 3, 5, 7 in the chain, 3
// firing again gives 5, 7, 3. The count is lowered first, while `due` still tells whether the
// timer was pending.
void Timers::makeDormant(Timer& timer) {
  if (timer.pending()) countPending(timer.owner, -1);
  timer.due = {};
  Slot& s = slots_[timer.id];
  if (s.linked) unlink(s);
  s.linked = true;
  s.older = newest_;
  s.newer = 0;
  if (newest_) slots_[newest_].newer = timer.id;
  else oldest_ = timer.id;
  newest_ = timer.id;
}

void Timers::unlink(Slot& s) {
  if (s.older) slots_[s.older].newer = s.newer;
  else oldest_ = s.newer;
  if (s.newer) slots_[s.newer].older = s.older;
  else newest_ = s.older;
  s.linked = false;
  s.older = s.newer = 0;
}

// Gives the id up entirely, where makeDormant keeps it. The slot must leave the chain now, because
// create later wipes it, links included.
void Timers::erase(uint16_t id) {
  Slot* s = slot(id);
  if (!s) return;
  if (s->timer.pending()) countPending(s->timer.owner, -1);
  if (s->linked) unlink(*s);
  s->used = false;
  used_--;
}

std::vector<Timer*> Timers::ownedBy(ModuleId owner) {
  return where([owner](const Timer& timer) { return timer.owner == owner; });
}

// The pointers lead into slots_ and survive its growth, but not a load, which replaces the slots.
std::vector<Timer*> Timers::where(const std::function<bool(const Timer&)>& test) {
  std::vector<Timer*> list;
  for (auto& s : slots_)
    if (s.used && test(s.timer)) list.push_back(&s.timer);
  return list;
}

size_t Timers::pendingCount() const {
  size_t n = 0;
  for (auto& s : slots_) n += s.used && s.timer.pending();
  return n;
}

void Timers::save(StateWriter& out) const {
  out.begin("tmrs");
  out.u32(idWords_);
  out.u32(uint32_t(slots_.size()));
  out.u16(next_);
  out.u16(oldest_);
  out.u16(newest_);
  out.count(used_);
  for (size_t id = 0; id < slots_.size(); ++id) {
    const Slot& s = slots_[id];
    if (!s.used) continue;
    out.u16(uint16_t(id));
    out.i32(s.timer.owner);
    out.u32(s.timer.callback);
    out.u32(s.timer.value);
    out.u32(s.timer.ms);
    Scheduler::saveHandle(out, s.timer.due);
    out.boolean(s.linked);
    out.u16(s.older);
    out.u16(s.newer);
  }
  out.end();
}

void Timers::load(StateReader& in) {
  in.begin("tmrs");
  // The id table is taken once, in the constructor, and callbacks receive addresses inside it, so
  // a saved state must have it at the same address.
  if (in.u32() != idWords_) in.fail("the timer table does not fit this phone");
  uint32_t size = in.within(0, 0x10000, "the timer table's size");
  uint16_t next = in.u16(), oldest = in.u16(), newest = in.u16();
  std::deque<Slot> slots(size);
  size_t used = in.count(35);
  for (size_t n = 0; n < used; ++n) {
    uint16_t id = in.u16();
    if (id == 0 || id >= size || slots[id].used) in.fail("a timer id is out of range");
    Slot& s = slots[id];
    s.used = true;
    s.timer.id = id;
    s.timer.owner = in.i32();
    s.timer.callback = in.u32();
    s.timer.value = in.u32();
    s.timer.ms = in.u32();
    s.timer.due = Scheduler::loadHandle(in);
    s.linked = in.boolean();
    s.older = in.u16();
    s.newer = in.u16();
  }
  // The dormant list runs from oldest to newest through linked slots, each linked back.
  size_t linked = 0;
  // Counting against `used` ends the walk if the links form a loop.
  for (uint16_t at = oldest, before = 0; at; before = at, at = slots[at].newer) {
    if (at >= size || !slots[at].linked || slots[at].older != before || ++linked > used)
      in.fail("the dormant timers do not hold together");
    if (!slots[at].newer && at != newest) in.fail("the dormant timers do not hold together");
  }
  // The walk does not run when `oldest` is 0, so a stray `newest` is caught here.
  if ((oldest == 0) != (newest == 0)) in.fail("the dormant timers do not hold together");
  // Taking away every slot marked linked must leave exactly 0; anything else means a marked slot
  // that the walk did not reach.
  for (const Slot& s : slots)
    linked -= s.linked;
  if (linked != 0) in.fail("the dormant timers do not hold together");
  in.end();
  slots_ = std::move(slots);
  used_ = used;
  next_ = next == 0 ? 1 : next;
  oldest_ = oldest;
  newest_ = newest;
  pendingBy_.clear();
  // Pending counts are not saved; they follow from the restored handles.
  for (const Slot& s : slots_)
    if (s.used && s.timer.pending()) ++pendingBy_[s.timer.owner];
}

}  // namespace fw

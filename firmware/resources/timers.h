// Applet timers: one-shot, 16-bit ids never 0. A fired or stopped timer stays with its module,
// dormant, so TimerRestart can re-arm it; ids are never reused while a timer holds them, and
// the oldest dormant ids are reclaimed when ids run short.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "firmware/kernel/guest_calls.h"
#include "firmware/kernel/heap.h"
#include "firmware/kernel/scheduler.h"
#include "firmware/resources/record_ram.h"

namespace fw {

struct Timer {
  uint16_t id;
  ModuleId owner;
  uint32_t callback = 0;
  uint32_t value = 0;
  uint32_t ms = 0;
  Scheduler::Handle due{};   // set while pending
  bool pending() const { return bool(due); }
};

class ModuleTable;
class Trace;

class Timers {
 public:
  // Timers one module may have pending at once: its share of the ids, so that one module cannot
  // take every id from the others. The phone's own timers are not applet timers and take none.
  static constexpr uint32_t kPendingPerModule = 1024;

  // Takes the table of id words from firmware RAM; calls, fires and traces timers through the
  // rest (module names for the trace).
  Timers(RecordRam& ram, GuestCalls& guest, Scheduler& scheduler, Trace& trace, const ModuleTable& modules);

  // Arms timer (a dormant or pending one of owner), or a new one when timer is null; answers
  // its id, 0 when no id is free or when arming one more would pass the owner's share (traced as
  // `refused` by service). Traced as `timer` start, restart and, when due, fire.
  uint16_t start(ModuleId owner, uint32_t ms, uint32_t callback, uint32_t value, Timer* timer, const char* service);
  uint32_t stop(Timer& timer);  // 1 when it was pending

  // A new timer with a fresh id, reclaiming the oldest dormant one when every id is taken;
  // nullptr when all ids belong to pending timers.
  Timer* create(ModuleId owner);
  Timer* findOwned(uint16_t id, ModuleId owner);  // nullptr unless owner holds that id
  void makeDormant(Timer& timer);
  void erase(uint16_t id);
  std::vector<Timer*> ownedBy(ModuleId owner);  // in id order
  std::vector<Timer*> where(const std::function<bool(const Timer&)>& test);  // in id order
  size_t pendingCount() const;

  // The timers in use and the order of the dormant ones; the id table stays where it is.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  void fire(uint16_t id, ModuleId owner);  // a pending timer is due
  RecordRam& ram_;
  GuestCalls& guest_;
  Scheduler& scheduler_;
  Trace& trace_;
  const ModuleTable& modules_;
  // One 16-bit word per timer id, whose address the timer's callback receives: a fixed table, so
  // that the dormant timers piling up (every TimerStart makes one) take no firmware RAM.
  uint32_t idWords_;
  uint32_t idWord(uint16_t id) const { return idWords_ + 2 * id; }  // its address goes to the callback
  // Slot i holds id i; the dormant ones are linked oldest first (timers re-armed since stay
  // linked and are skipped when reclaiming).
  struct Slot {
    Timer timer{};
    bool used = false, linked = false;
    uint16_t older = 0, newer = 0;
  };
  void trace(ModuleId owner, uint16_t id, const char* op, uint32_t ms);  // a `timer` record
  void countPending(ModuleId owner, int change);
  std::unordered_map<ModuleId, uint32_t> pendingBy_;
  Slot* slot(uint16_t id) { return id && id < slots_.size() && slots_[id].used ? &slots_[id] : nullptr; }
  void unlink(Slot& s);
  std::deque<Slot> slots_;  // a deque: timers stay where they are as it grows
  size_t used_ = 0;
  uint16_t next_ = 1;
  uint16_t oldest_ = 0, newest_ = 0;  // the dormant list's ends
};

}  // namespace fw

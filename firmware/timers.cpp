#include "firmware/timers.h"

namespace fw {

Timer* Timers::create(ModuleId owner) {
  for (int tries = 0; tries < 0xFFFF; tries++) {
    uint16_t id = next_;
    next_ = next_ == 0xFFFF ? 1 : next_ + 1;
    if (!timers_.contains(id)) {
      auto& timer = timers_[id];
      timer.id = id;
      timer.owner = owner;
      return &timer;
    }
  }
  Timer* oldest = nullptr;
  for (auto& [id, timer] : timers_)
    if (!timer.pending() && (!oldest || timer.dormantSince < oldest->dormantSince)) oldest = &timer;
  if (!oldest) return nullptr;
  *oldest = Timer{oldest->id, owner, 0, 0, 0, oldest->idWord, {}, 0};
  return oldest;
}

Timer* Timers::findOwned(uint16_t id, ModuleId owner) {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.owner == owner ? &it->second : nullptr;
}

void Timers::makeDormant(Timer& timer) {
  timer.due = {};
  timer.dormantSince = ++dormantSeq_;
}

void Timers::erase(uint16_t id) { timers_.erase(id); }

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

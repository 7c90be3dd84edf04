#include "firmware/timers.h"

namespace fw {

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
  timer.dormantSince = ++dormantSeq_;
  dormant_[timer.dormantSince] = timer.id;
}

void Timers::erase(uint16_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  if (it->second.dormantSince) dormant_.erase(it->second.dormantSince);
  timers_.erase(it);
}

std::vector<Timer*> Timers::ownedBy(ModuleId owner) {
  return where([owner](const Timer& timer) { return timer.owner == owner; });
}

std::vector<Timer*> Timers::where(const std::function<bool(const Timer&)>& test) {
  std::vector<Timer*> list;
  for (auto& [id, timer] : timers_)
    if (test(timer)) list.push_back(&timer);
  return list;
}

size_t Timers::pendingCount() const {
  size_t n = 0;
  for (auto& [id, timer] : timers_) n += timer.pending();
  return n;
}

}  // namespace fw

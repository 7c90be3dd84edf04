/*
 * Keeps hooks in two maps that mirror each other: bySeq_ gives the order, seqOf_ finds a hook.
 * Every change has to touch both.
 */
#include "firmware/input/hook_list.h"

namespace fw {

bool HookList::add(const Hook& hook) {
  bool fresh = !remove(hook);
  seqOf_.emplace(hook, next_);
  bySeq_.emplace(next_++, hook);
  return fresh;
}

bool HookList::remove(const Hook& hook) {
  auto it = seqOf_.find(hook);
  if (it == seqOf_.end()) return false;
  // The number is read through it, so the seqOf_ entry is erased last.
  bySeq_.erase(it->second);
  seqOf_.erase(it);
  return true;
}

void HookList::save(StateWriter& out) const {
  out.u64(next_);
  out.count(bySeq_.size());
  for (auto& [seq, hook] : bySeq_) {
    out.u64(seq);
    out.i32(hook.owner);
    out.u32(hook.fn);
  }
}

void HookList::load(StateReader& in) {
  uint64_t next = in.u64();
  std::map<uint64_t, Hook> bySeq;
  std::map<Hook, uint64_t> seqOf;
  for (size_t n = in.count(16); n > 0; --n) {
    uint64_t seq = in.u64();
    Hook hook{in.i32(), in.u32()};
    // Numbers must lie below next_, or a later add could meet one already in use.
    if (seq >= next || !bySeq.emplace(seq, hook).second || !seqOf.emplace(hook, seq).second)
      in.fail("a hook is listed twice");
  }
  bySeq_ = std::move(bySeq);
  seqOf_ = std::move(seqOf);
  next_ = next;
}

}  // namespace fw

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
  bySeq_.erase(it->second);
  seqOf_.erase(it);
  return true;
}

}  // namespace fw

#include "firmware/kernel/scheduler.h"

namespace fw {

Scheduler::Handle Scheduler::at(uint64_t due, std::function<void()> action) {
  uint32_t slot;
  if (freeSlots_.empty()) {
    slot = uint32_t(slots_.size());
    slots_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  Key key{std::max(due, now_), ++seq_, slot};
  slots_[slot].seq = key.seq;
  slots_[slot].action = std::move(action);
  heap_.push_back(key);
  slots_[slot].place = heap_.size() - 1;
  siftUp(heap_.size() - 1);
  return {key.seq, slot};
}

bool Scheduler::cancel(Handle& handle) {
  bool was = pending(handle);
  if (was) remove(slots_[handle.slot].place);
  handle = {};
  return was;
}

void Scheduler::restart(Handle& handle, uint64_t delay, std::function<void()> action) {
  if (!pending(handle)) {
    handle = after(delay, std::move(action));
    return;
  }
  Slot& slot = slots_[handle.slot];
  slot.action = std::move(action);
  slot.seq = ++seq_;
  Key& key = heap_[slot.place];
  key.due = now_ + delay;
  key.seq = slot.seq;
  handle.seq = slot.seq;
  siftDown(slot.place);
  siftUp(slot.place);
}

std::optional<std::function<void()>> Scheduler::popDue(uint64_t limit) {
  if (heap_.empty() || heap_.front().due > limit) return std::nullopt;
  now_ = std::max(now_, heap_.front().due);
  return remove(0);
}

std::optional<uint64_t> Scheduler::nextDue() const {
  if (heap_.empty()) return std::nullopt;
  return heap_.front().due;
}

void Scheduler::put(size_t place, const Key& key) {
  heap_[place] = key;
  slots_[key.slot].place = place;
}

void Scheduler::siftUp(size_t place) {
  Key key = heap_[place];
  while (place > 0) {
    size_t parent = (place - 1) / 2;
    if (!key.before(heap_[parent])) break;
    put(place, heap_[parent]);
    place = parent;
  }
  put(place, key);
}

void Scheduler::siftDown(size_t place) {
  Key key = heap_[place];
  for (;;) {
    size_t child = 2 * place + 1;
    if (child >= heap_.size()) break;
    if (child + 1 < heap_.size() && heap_[child + 1].before(heap_[child])) child++;
    if (!heap_[child].before(key)) break;
    put(place, heap_[child]);
    place = child;
  }
  put(place, key);
}

// Takes the key at place out of the heap and frees its slot; answers its action.
std::function<void()> Scheduler::remove(size_t place) {
  Slot& slot = slots_[heap_[place].slot];
  std::function<void()> action = std::move(slot.action);
  slot.action = nullptr;
  slot.seq = 0;
  freeSlots_.push_back(heap_[place].slot);
  Key last = heap_.back();
  heap_.pop_back();
  if (place < heap_.size()) {
    put(place, last);
    siftDown(place);
    siftUp(slots_[last.slot].place);
  }
  return action;
}

}  // namespace fw

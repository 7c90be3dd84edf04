/*
 * Keeps tasks in a binary heap ordered by due time and then by sequence number, beside a table of
 * slots that handles point into. popDue hands out the next due task, and run passes a task to the
 * runner for its kind. Key and slot refer to each other, so moves within the heap go through put;
 * otherwise cancel and restart would act on the wrong key. Sequence numbers start at 1 and keep
 * rising, so a handle to a finished entry fails pending even when its slot is taken again.
 */
#include "firmware/kernel/scheduler.h"

#include <algorithm>

#include "firmware/logic/state_io.h"

namespace fw {

void Scheduler::run(const Task& task) const {
  // A task of kind Count, the default, or of a kind with no runner set does nothing.
  if (task.work < Work::Count && runners_[size_t(task.work)]) runners_[size_t(task.work)](task);
}

Scheduler::Handle Scheduler::at(uint64_t due, Task task) {
  uint32_t slot;
  if (freeSlots_.empty()) {
    slot = uint32_t(slots_.size());
    slots_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  // A time already past is raised to now, so the entry is due at once, behind earlier entries for
  // the same time.
  Key key{std::max(due, now_), ++seq_, slot};
  slots_[slot].seq = key.seq;
  slots_[slot].task = task;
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

void Scheduler::restart(Handle& handle, uint64_t delay, Task task) {
  if (!pending(handle)) {
    handle = after(delay, task);
    return;
  }
  Slot& slot = slots_[handle.slot];
  slot.task = task;
  slot.seq = ++seq_;
  Key& key = heap_[slot.place];
  key.due = now_ + delay;
  key.seq = slot.seq;
  handle.seq = slot.seq;
  // The new due time can lie before or after the old one, so both directions are tried; the first
  // sift updates slot.place for the second.
  siftDown(slot.place);
  siftUp(slot.place);
}

std::optional<Task> Scheduler::popDue(uint64_t limit) {
  if (heap_.empty() || heap_.front().due > limit) return std::nullopt;
  // An entry can be overdue after advanceTo: one due at 100 with the clock at 150 is handed out
  // and the clock stays at 150.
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

// Takes the key at place out of the heap and frees its slot; answers its task.
Task Scheduler::remove(size_t place) {
  Slot& slot = slots_[heap_[place].slot];
  Task task = slot.task;
  slot.task = {};
  slot.seq = 0;
  freeSlots_.push_back(heap_[place].slot);
  Key last = heap_.back();
  heap_.pop_back();
  // The last key fills the gap, unless it was the one taken out. It may come from another branch:
  // with due times 1, 10, 2, 11, 12, 3, 4, taking out place 3 puts 4 below 10, so it must move up.
  if (place < heap_.size()) {
    put(place, last);
    siftDown(place);
    siftUp(slots_[last.slot].place);
  }
  return task;
}

void Scheduler::save(StateWriter& out) const {
  out.begin("schd");
  out.u64(now_);
  out.u64(seq_);
  out.count(heap_.size());
  for (const Key& key : heap_) {
    out.u64(key.due);
    out.u64(key.seq);
    out.u32(key.slot);
  }
  out.count(slots_.size());
  for (const Slot& slot : slots_) {
    out.u64(slot.seq);
    out.u64(slot.place);
    out.u8(uint8_t(slot.task.work));
    out.u32(slot.task.a);
    out.u32(slot.task.b);
  }
  out.count(freeSlots_.size());
  for (uint32_t slot : freeSlots_) out.u32(slot);
  out.end();
}

// Checked as it is read: every key names a live slot that knows its place, and every other slot
// is free, so a bad file cannot leave the heap pointing past its slots.
void Scheduler::load(StateReader& in) {
  in.begin("schd");
  uint64_t now = in.u64(), seq = in.u64();
  std::vector<Key> heap(in.count(20));
  // The values in braces are read left to right, the order save wrote them in.
  for (Key& key : heap) key = {in.u64(), in.u64(), in.u32()};
  std::vector<Slot> slots(in.count(25));
  for (Slot& slot : slots) {
    slot.seq = in.u64();
    slot.place = size_t(in.u64());
    uint8_t work = in.u8();
    // Count itself is accepted, for free slots hold a default task.
    if (work > uint8_t(Work::Count)) in.fail("an unknown kind of scheduled work");
    slot.task = {Work(work), in.u32(), in.u32()};
  }
  std::vector<uint32_t> free(in.count(4));
  for (uint32_t& slot : free) slot = in.u32();
  in.end();
  std::vector<bool> used(slots.size(), false);
  for (size_t place = 0; place < heap.size(); ++place) {
    const Key& key = heap[place];
    if (key.slot >= slots.size() || used[key.slot] || slots[key.slot].seq != key.seq ||
        slots[key.slot].place != place || key.seq == 0 || key.seq > seq)
      in.fail("the scheduled work does not hold together");
    used[key.slot] = true;
  }
  for (uint32_t slot : free) {
    if (slot >= slots.size() || used[slot] || slots[slot].seq != 0) in.fail("the scheduled work does not hold together");
    used[slot] = true;
  }
  if (std::find(used.begin(), used.end(), false) != used.end()) in.fail("the scheduled work does not hold together");
  now_ = now;
  seq_ = seq;
  heap_ = std::move(heap);
  slots_ = std::move(slots);
  freeSlots_ = std::move(free);
}

void Scheduler::saveHandle(StateWriter& out, const Handle& handle) {
  out.u64(handle.seq);
  out.u32(handle.slot);
}

Scheduler::Handle Scheduler::loadHandle(StateReader& in) {
  Handle handle;
  handle.seq = in.u64();
  handle.slot = in.u32();
  return handle;
}

}  // namespace fw

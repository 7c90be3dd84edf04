// The virtual clock and what is due on it. Entries fire in due-time order, ties in the order
// they were scheduled.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace fw {

class Scheduler {
 public:
  struct Handle {
    uint64_t seq = 0;
    uint32_t slot = 0;
    explicit operator bool() const { return seq != 0; }
  };

  uint64_t now() const { return now_; }
  Handle at(uint64_t due, std::function<void()> action);
  Handle after(uint64_t delay, std::function<void()> action) { return at(now_ + delay, std::move(action)); }
  bool cancel(Handle& handle);  // clears the handle; false when it was not pending
  // As cancel and then after: handle names the new entry. A pending entry is moved to its new
  // time where it lies, which is cheaper than taking it out and putting a new one in; either
  // way it counts as scheduled now (among entries due at one time it comes last).
  void restart(Handle& handle, uint64_t delay, std::function<void()> action);
  bool pending(const Handle& handle) const {
    return handle && handle.slot < slots_.size() && slots_[handle.slot].seq == handle.seq;
  }

  // The next entry due at or before limit: the clock moves to its time and it is handed out.
  std::optional<std::function<void()>> popDue(uint64_t limit);
  void advanceTo(uint64_t time) { if (time > now_) now_ = time; }
  std::optional<uint64_t> nextDue() const;

 private:
  // A binary heap of (due, seq) keys; each key's action sits in a slot that knows the key's place
  // in the heap, so a cancel takes the key out at once.
  struct Key {
    uint64_t due, seq;
    uint32_t slot;
    bool before(const Key& other) const { return due != other.due ? due < other.due : seq < other.seq; }
  };
  struct Slot {
    uint64_t seq = 0;  // 0 while free
    size_t place = 0;
    std::function<void()> action;
  };
  void put(size_t place, const Key& key);
  void siftUp(size_t place);
  void siftDown(size_t place);
  std::function<void()> remove(size_t place);

  uint64_t now_ = 0, seq_ = 0;
  std::vector<Key> heap_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
};

}  // namespace fw

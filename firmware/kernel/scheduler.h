// The virtual clock and what is due on it. Entries fire in due-time order, ties in the order
// they were scheduled. An entry names the work it does and its two argument words, never code:
// the queue is plain data, which a saved phone holds as it is.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace fw {

class StateReader;
class StateWriter;

// The firmware's scheduled work, each kind done by the part that schedules it.
enum class Work : uint8_t {
  ModuleTimer,     // a module's timer fires (a: timer id, b: owner)
  CloseBox,        // a message box times out (a: box id)
  HeldKey,         // a key still down: its long press, then repeats (a: key)
  PowerLongPress,  // the on/off key held for the long-press time
  MinuteTick,      // the clock's minute changes
  IdleOver,        // the standby screen's idle time is over
  Inactivity,      // the phone was idle for the inactivity time
  VibratorStop,    // a counted vibrator pattern has run out
  Count
};

struct Task {
  Work work = Work::Count;
  uint32_t a = 0, b = 0;
};

class Scheduler {
 public:
  // Who does each kind of work: set once by the part that owns it.
  using Runner = std::function<void(const Task&)>;
  void onWork(Work work, Runner runner) { runners_[size_t(work)] = std::move(runner); }
  void run(const Task& task) const;


  struct Handle {
    uint64_t seq = 0;
    uint32_t slot = 0;
    explicit operator bool() const { return seq != 0; }
  };

  uint64_t now() const { return now_; }
  Handle at(uint64_t due, Task task);
  Handle after(uint64_t delay, Task task) { return at(now_ + delay, task); }
  bool cancel(Handle& handle);  // clears the handle; false when it was not pending
  // As cancel and then after: handle names the new entry. A pending entry is moved to its new
  // time where it lies, which is cheaper than taking it out and putting a new one in; either
  // way it counts as scheduled now (among entries due at one time it comes last).
  void restart(Handle& handle, uint64_t delay, Task task);
  bool pending(const Handle& handle) const {
    return handle && handle.slot < slots_.size() && slots_[handle.slot].seq == handle.seq;
  }

  // The next entry due at or before limit: the clock moves to its time and it is handed out.
  std::optional<Task> popDue(uint64_t limit);
  void advanceTo(uint64_t time) { if (time > now_) now_ = time; }
  std::optional<uint64_t> nextDue() const;

  // The clock and the queue, slots and sequence numbers included, so the handles the parts hold
  // stay valid across a save and a load.
  void save(StateWriter& out) const;
  void load(StateReader& in);
  // A part's handle as it is saved; a loaded one that names no pending entry is simply not pending.
  static void saveHandle(StateWriter& out, const Handle& handle);
  static Handle loadHandle(StateReader& in);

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
    Task task;
  };
  void put(size_t place, const Key& key);
  void siftUp(size_t place);
  void siftDown(size_t place);
  Task remove(size_t place);

  uint64_t now_ = 0, seq_ = 0;
  std::vector<Key> heap_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::array<Runner, size_t(Work::Count)> runners_;
};

}  // namespace fw

// The virtual clock and what is due on it. Entries fire in due-time order, ties in the order
// they were scheduled.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace fw {

class Scheduler {
 public:
  struct Handle {
    uint64_t due = 0, seq = 0;
    explicit operator bool() const { return seq != 0; }
  };

  uint64_t now() const { return now_; }
  Handle at(uint64_t due, std::function<void()> action);
  Handle after(uint64_t delay, std::function<void()> action) { return at(now_ + delay, std::move(action)); }
  bool cancel(Handle& handle);  // clears the handle; false when it was not pending
  bool pending(const Handle& handle) const { return handle && entries_.contains({handle.due, handle.seq}); }

  // The next entry due at or before limit: the clock moves to its time and it is handed out.
  std::optional<std::function<void()>> popDue(uint64_t limit);
  void advanceTo(uint64_t time) { if (time > now_) now_ = time; }
  std::optional<uint64_t> nextDue() const;

 private:
  uint64_t now_ = 0, seq_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> entries_;
};

}  // namespace fw

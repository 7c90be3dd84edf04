// The idle watch: after the profile's inactivity time without a key event, the foreground book
// (the top book of the newest session) gets USER_INACTIVITY_EVENT once; the next key event starts
// the count again.
#pragma once
#include <cstdint>

#include "firmware/kernel/scheduler.h"

namespace fw {

class Books;
class InputLoop;
class KeyInput;
class Trace;
struct Profile;

class InactivityWatch {
 public:
  // Counts from boot; every key event (keys' activity) starts the count again, and the event is
  // an input of loop's.
  InactivityWatch(InputLoop& loop, KeyInput& keys, Books& books, Scheduler& scheduler, Trace& trace,
                  const Profile& profile);
  InactivityWatch(const InactivityWatch&) = delete;
  InactivityWatch& operator=(const InactivityWatch&) = delete;

  // Sends the event to the foreground book now, as an input of its own; the count is not reset.
  void sendNow();
  uint32_t foregroundBook() const;  // 0 when there is no book at all

  void save(StateWriter& out) const;  // when the idle event is due
  void load(StateReader& in);

 private:
  void arm();
  InputLoop& loop_;
  Books& books_;
  Scheduler& scheduler_;
  Trace& trace_;
  const Profile& profile_;
  Scheduler::Handle due_;
};

}  // namespace fw

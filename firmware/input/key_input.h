// Key input: keypad keys with their long presses and repeats while held, the on/off key with its
// power menu, and the key lock. Every key event is an input of its own: the key hooks first,
// then the power menu while it is open, then the firmware's own key handlers.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "firmware/input/key_release.h"
#include "firmware/kernel/input_loop.h"
#include "firmware/kernel/scheduler.h"

namespace fw {

struct Hardware;
class Hooks;
struct Profile;

class KeyInput {
 public:
  // Each key event is an input of loop's; hooks see it first. Long presses and repeats are timed
  // on the scheduler with the profile's times; the key lock is the hardware's.
  KeyInput(InputLoop& loop, Hooks& hooks, Hardware& hardware, Scheduler& scheduler, const Profile& profile)
      : loop_(loop), hooks_(hooks), hardware_(hardware), scheduler_(scheduler), profile_(profile) {
    scheduler_.onWork(Work::HeldKey, [this](const Task& task) { heldKeyDue(int(task.a)); });
    scheduler_.onWork(Work::PowerLongPress, [this](const Task&) { powerLongPress(); });
  }

  void event(int key, uint32_t mode);  // one raw key event
  void press(int key);                 // short press and release at the same instant
  // A key held down: the long press once the long-press time has passed, then repeats every
  // repeat time, until up() gives the long (or short) release. up() answers which it was.
  using Release = KeyRelease;
  void down(int key);
  Release up(int key);
  bool held(int key) const;

  // The on/off key: a short press, or a long press (it has no release of its own). On a phone
  // that is off only the long press does something: it switches the phone on.
  void power(bool longPress);
  // The on/off key held down: the long press once the long-press time has passed; released
  // before that, the short press. Its release after the long press does nothing more. On a
  // phone that is off, which runs no timer, a hold of the long-press time switches it on at the
  // release.
  void powerDown();
  Release powerUp();

  // Every key up and the power menu closed, without an event: the phone starts afresh.
  void releaseAll();

  bool powerMenuOpen() const { return powerMenu_.open; }
  int powerMenuCursor() const { return powerMenu_.cursor; }
  static std::span<const char* const> powerMenuItems();

  // The keys held down, the on/off key and the power menu.
  void save(StateWriter& out) const;
  void load(StateReader& in);

  // Key events that no hook kept go to these, newest first, until one answers true. They see
  // events also while the keypad is locked (and decide for themselves).
  using Handler = std::function<bool(int key, uint32_t mode)>;
  void addHandler(Handler handler) { handlers_.push_back(std::move(handler)); }
  // Run for every key event, before the hooks, and for the on/off key (idle timers restart here).
  void onActivity(std::function<void()> fn) { activity_.push_back(std::move(fn)); }

 private:
  bool powerMenuKey(int key, uint32_t mode);
  void switchOn();
  void scheduleHeld(int key, uint64_t delay);
  void heldKeyDue(int key);  // a held key's long press or repeat is due
  void powerLongPress();
  void activity();

  InputLoop& loop_;
  Hooks& hooks_;
  Hardware& hardware_;
  Scheduler& scheduler_;
  const Profile& profile_;
  struct HeldKey { int key; bool longSent; Scheduler::Handle next; };
  std::vector<HeldKey> held_;
  std::vector<HeldKey>::iterator heldKey(int key);  // held_.end() when it is not down
  struct PowerKey {
    bool down = false, longSent = false;
    Scheduler::Handle longPress;
    bool whileOff = false;  // pressed on a phone that was off
    uint64_t downAt = 0;
  } powerKey_;
  struct PowerMenu { bool open = false; int cursor = 0; } powerMenu_;
  std::deque<Handler> handlers_;
  std::vector<std::function<void()>> activity_;
};

}  // namespace fw

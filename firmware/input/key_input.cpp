/*
 * Turns raw keypad and on/off key movements into key events, each run as one input of the loop.
 * down() sends the press and starts a timer, heldKeyDue() sends the long press or a repeat and
 * starts the next one, and up() stops the timer and sends the release that matches what went
 * before. event() runs hooks and handlers that may change the held keys, so a key is looked up
 * again after it. The on/off key keeps its own state and reaches the hooks as a UI event through
 * power().
 */
#include "firmware/input/key_input.h"

#include <algorithm>

#include "firmware/constants.h"
#include "firmware/devices/hardware.h"
#include "firmware/input/hooks.h"
#include "firmware/profile.h"

namespace fw {

namespace {
// The order is tied to the switch in powerMenuKey(), which acts on the cursor's index; the length
// sets where the cursor wraps and which cursor load() accepts.
constexpr const char* kPowerMenu[] = {"Power off", "Silent mode", "Lock keypad"};
}

std::span<const char* const> KeyInput::powerMenuItems() { return kPowerMenu; }

void KeyInput::activity() {
  for (auto& fn : activity_) fn();
}

void KeyInput::event(int key, uint32_t mode) {
  loop_.input([&] {
    activity();
    // These returns leave only the lambda, so loop_.input() still finishes the input after a key
    // is kept.
    if (hooks_.deliverKey(key, mode)) return;
    if (powerMenuKey(key, mode)) return;
    // Newest first; one added meanwhile is not asked (the deque keeps the others in place).
    for (size_t i = handlers_.size(); i-- > 0;)
      if (handlers_[i](key, mode)) return;
  });
}

// The power menu, while open, takes the keys: up and down move, OK or the left soft key choose,
// C or the right soft key close it.
bool KeyInput::powerMenuKey(int key, uint32_t mode) {
  // With the keypad locked an open menu stays open but lets keys through to the handlers.
  if (!powerMenu_.open || hardware_.keyLocked) return false;
  // Releases and long presses are swallowed, so the handlers get no stray half of a key the menu
  // used.
  if (mode != keys::KBD_SHORT_PRESS && mode != keys::KBD_REPEAT) return true;
  int items = int(std::size(kPowerMenu));
  // Adding items keeps the left side of % from going negative: from cursor 0 of 3, (0 + 3 - 1) % 3
  // is 2, the last entry.
  if (uint32_t(key) == keys::KEY_UP) powerMenu_.cursor = (powerMenu_.cursor + items - 1) % items;
  else if (uint32_t(key) == keys::KEY_DOWN) powerMenu_.cursor = (powerMenu_.cursor + 1) % items;
  else if (uint32_t(key) == keys::KEY_BACK || uint32_t(key) == keys::KEY_RIGHT_SOFT) powerMenu_.open = false;
  else if (uint32_t(key) == keys::KEY_ENTER || uint32_t(key) == keys::KEY_LEFT_SOFT) {
    powerMenu_.open = false;
    switch (powerMenu_.cursor) {
      case 0: loop_.powerOff(); break;
      // Any nonzero profile goes to 0, and 0 goes to 1.
      case 1: hardware_.soundProfile = hardware_.soundProfile ? 0 : 1; break;
      case 2: hardware_.keyLocked = true; break;
    }
  }
  return true;
}

// Leaves held_ alone, so held() stays false and no long press is timed.
void KeyInput::press(int key) {
  event(key, keys::KBD_SHORT_PRESS);
  event(key, keys::KBD_SHORT_RELEASE);
}

bool KeyInput::held(int key) const {
  return std::any_of(held_.begin(), held_.end(), [&](auto& h) { return h.key == key; });
}

void KeyInput::down(int key) {
  if (held(key)) return;
  event(key, keys::KBD_SHORT_PRESS);
  // The entry must exist before scheduleHeld(), which stores the timer's handle in it without
  // checking that the key is found.
  held_.push_back({key, false, {}});
  scheduleHeld(key, profile_.longPressMs);
}

// While a key is down: the long press once the long-press time has passed, then repeats.
void KeyInput::scheduleHeld(int key, uint64_t delay) {
  heldKey(key)->next = scheduler_.after(delay, {Work::HeldKey, uint32_t(key)});
}

// With times of 800 and 200 ms, a key held for 1100 ms gives the long press at 800, a repeat at
// 1000 and then a long release.
void KeyInput::heldKeyDue(int key) {
  auto it = heldKey(key);
  if (it == held_.end()) return;
  bool repeat = it->longSent;
  // Set before the event, so an up() called while it is handled already gives the long release.
  it->longSent = true;
  event(key, repeat ? keys::KBD_REPEAT : keys::KBD_LONG_PRESS);
  // The event may have released the key or moved the entries of held_, so the old iterator is not
  // used again.
  if (heldKey(key) != held_.end()) scheduleHeld(key, profile_.repeatMs);
}

std::vector<KeyInput::HeldKey>::iterator KeyInput::heldKey(int key) {
  return std::find_if(held_.begin(), held_.end(), [&](auto& h) { return h.key == key; });
}

KeyInput::Release KeyInput::up(int key) {
  auto it = heldKey(key);
  if (it == held_.end()) return Release::None;
  bool longSent = it->longSent;
  scheduler_.cancel(it->next);
  // Removed before the release is sent: whoever handles it sees the key as up and may press it
  // again.
  held_.erase(it);
  event(key, longSent ? keys::KBD_LONG_RELEASE : keys::KBD_SHORT_RELEASE);
  return longSent ? Release::Long : Release::Short;
}

void KeyInput::power(bool longPress) {
  if (!loop_.poweredOn()) {
    if (longPress) switchOn();
    return;
  }
  loop_.input([&] {
    activity();
    uint32_t event = longPress ? keys::ONOFFKEY_LONG_PRESS_EVENT : keys::ONOFFKEY_SHORT_PRESS_EVENT;
    if (hooks_.raiseEvent(event)) return;
    if (longPress) loop_.powerOff();
    else powerMenu_ = {true, 0};
  });
}

// A phone that is off runs no timer: held long enough, the key switches it on at its release.
void KeyInput::powerDown() {
  if (powerKey_.down) return;
  powerKey_ = {true, false, {}, !loop_.poweredOn(), scheduler_.now()};
  // No timer here; powerUp() measures the hold from downAt instead.
  if (powerKey_.whileOff) return;
  powerKey_.longPress = scheduler_.after(profile_.longPressMs, {Work::PowerLongPress});
}

void KeyInput::powerLongPress() {
  // Noted first, so the release that follows does not add a short press.
  powerKey_.longSent = true;
  power(true);
}

KeyInput::Release KeyInput::powerUp() {
  if (!powerKey_.down) return Release::None;
  // A copy, because the state is cleared before power() runs hooks.
  PowerKey was = powerKey_;
  scheduler_.cancel(powerKey_.longPress);
  powerKey_ = {};
  if (was.whileOff) {
    // A hold of exactly the long-press time counts as long; a shorter one changes nothing on a
    // phone that was off at the press.
    bool held = scheduler_.now() - was.downAt >= profile_.longPressMs;
    if (held) switchOn();
    return held ? Release::Long : Release::Short;
  }
  if (was.longSent) return Release::Long;
  power(false);
  return Release::Short;
}

// The on/off key held on a phone that is off: it starts afresh, its idle times from now.
void KeyInput::switchOn() {
  loop_.powerOn();
  activity();
}

void KeyInput::releaseAll() {
  for (auto& key : held_) scheduler_.cancel(key.next);
  held_.clear();
  // powerLongPress() does not check that the key is down, so a timer left running would send a
  // long press after the reset.
  scheduler_.cancel(powerKey_.longPress);
  powerKey_ = {};
  powerMenu_ = {};
}

void KeyInput::save(StateWriter& out) const {
  out.begin("keys");
  out.count(held_.size());
  for (const HeldKey& key : held_) {
    out.i32(key.key);
    out.boolean(key.longSent);
    Scheduler::saveHandle(out, key.next);
  }
  out.boolean(powerKey_.down);
  out.boolean(powerKey_.longSent);
  Scheduler::saveHandle(out, powerKey_.longPress);
  out.boolean(powerKey_.whileOff);
  out.u64(powerKey_.downAt);
  out.boolean(powerMenu_.open);
  out.i32(powerMenu_.cursor);
  out.end();
}

// Reads in the order save() writes. The timers come back as handles only, nothing is scheduled
// here, and the members change only once everything has been read.
void KeyInput::load(StateReader& in) {
  in.begin("keys");
  std::vector<HeldKey> held(in.count(17));
  for (HeldKey& key : held) {
    key.key = in.i32();
    key.longSent = in.boolean();
    key.next = Scheduler::loadHandle(in);
  }
  PowerKey power;
  power.down = in.boolean();
  power.longSent = in.boolean();
  power.longPress = Scheduler::loadHandle(in);
  power.whileOff = in.boolean();
  power.downAt = in.u64();
  PowerMenu menu;
  menu.open = in.boolean();
  menu.cursor = int(in.within(0, uint32_t(powerMenuItems().size() - 1), "the power menu's cursor"));
  in.end();
  held_ = std::move(held);
  powerKey_ = power;
  powerMenu_ = menu;
}

}  // namespace fw

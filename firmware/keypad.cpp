// Keys, the on/off key with its power menu, the key lock and the sessions manager.
#include "firmware/constants.h"
#include "firmware/phone.h"

namespace fw {

namespace {
constexpr const char* kPowerMenu[] = {"Power off", "Silent mode", "Lock keypad"};
}

std::span<const char* const> Phone::powerMenuItems() { return kPowerMenu; }

// The hooks get three arguments, the key code, 0 and the mode, and a nonzero answer from one of
// them keeps the key.
bool Phone::deliverKey(int key, uint32_t mode) {
  bool kept = runHooks(keyHooks_, [this] { return &keyHooks_; }, {uint32_t(key), 0, mode},
                       [](uint32_t answer) { return answer != 0; });
  // Traced after the hooks have run, because the entry records whether the key was kept. A key
  // without a KEY_ name is shown as its decimal code, a mode without a KBD_ name in hex.
  if (trace_.wants(TraceKind::Key)) {
    auto name = constantName("KEY_", uint32_t(key));
    auto modeName = constantName("KBD_", mode);
    trace_.emit(now(), TraceKind::Key,
                {{"key", name ? *name : std::to_string(key)},
                 {"code", key},
                 {"mode", modeName ? *modeName : hex32(mode)},
                 {"kept", kept}});
  }
  return kept;
}

void Phone::keyEvent(int key, uint32_t mode) {
  input([&] {
    for (auto& fn : keyActivity_) fn();
    if (deliverKey(key, mode)) return;
    if (powerMenuKey(key, mode)) return;
    // A copy in reverse order, newest first, so a handler that registers another one while it runs
    // cannot invalidate this loop; the new one is first asked at the next key event.
    std::vector<KeyHandler> handlers(keyHandlers_.rbegin(), keyHandlers_.rend());
    for (auto& handler : handlers)
      if (handler(key, mode)) return;
  });
}

// The power menu, while open, takes the keys: up and down move, OK or the left soft key choose,
// C or the right soft key close it.
bool Phone::powerMenuKey(int key, uint32_t mode) {
  // With the keypad locked an open menu stays open but lets the key pass on to the handlers.
  if (!powerMenu_.open || hardware_.keyLocked) return false;
  // Other modes, such as releases and long presses, do nothing in the menu but are still
  // swallowed, so the handlers below do not see them.
  if (mode != keys::KBD_SHORT_PRESS && mode != keys::KBD_REPEAT) return true;
  int items = int(std::size(kPowerMenu));
  // Adding items - 1 rather than subtracting 1 keeps the left side of % from going negative: from
  // entry 0 of 3, (0 + 2) % 3 gives 2, and down from 2 gives 3 % 3 = 0.
  if (uint32_t(key) == keys::KEY_UP) powerMenu_.cursor = (powerMenu_.cursor + items - 1) % items;
  else if (uint32_t(key) == keys::KEY_DOWN) powerMenu_.cursor = (powerMenu_.cursor + 1) % items;
  else if (uint32_t(key) == keys::KEY_BACK || uint32_t(key) == keys::KEY_RIGHT_SOFT) powerMenu_.open = false;
  else if (uint32_t(key) == keys::KEY_ENTER || uint32_t(key) == keys::KEY_LEFT_SOFT) {
    powerMenu_.open = false;
    switch (powerMenu_.cursor) {
      case 0: powerOff(); break;
      case 1: hardware_.soundProfile = hardware_.soundProfile ? 0 : 1; break;
      case 2: hardware_.keyLocked = true; break;
    }
  }
  return true;
}

void Phone::press(int key) {
  keyEvent(key, keys::KBD_SHORT_PRESS);
  keyEvent(key, keys::KBD_SHORT_RELEASE);
}

void Phone::keyDown(int key) {
  // A key has at most one entry in held_, so a second down without an up is ignored and lookups by
  // key are unambiguous.
  if (std::any_of(held_.begin(), held_.end(), [&](auto& h) { return h.key == key; })) return;
  keyEvent(key, keys::KBD_SHORT_PRESS);
  // The entry must exist before scheduleHeld, which stores the timer handle in it without
  // checking.
  held_.push_back({key, false, {}});
  scheduleHeld(key, profile_.longPressMs);
}

// While a key is down: the long press once the long-press time has passed, then repeats.
void Phone::scheduleHeld(int key, uint64_t delay) {
  auto find = [this, key] {
    return std::find_if(held_.begin(), held_.end(), [&](auto& h) { return h.key == key; });
  };
  find()->next = scheduler_.after(delay, [this, key, find] {
    // Looked up by key each time, since held_ is a vector and its iterators do not survive
    // additions and removals.
    auto it = find();
    if (it == held_.end()) return;
    // The first firing sends the long press and later ones repeats. With a long-press time of 500
    // and a repeat time of 100, a key held for 750 gives a long press at 500 and repeats at 600
    // and 700.
    bool repeat = it->longSent;
    it->longSent = true;
    keyEvent(key, repeat ? keys::KBD_REPEAT : keys::KBD_LONG_PRESS);
    // Handling the event may have released the key, so the timer is renewed only if the entry is
    // still there.
    if (find() != held_.end()) scheduleHeld(key, profile_.repeatMs);
  });
}

void Phone::keyUp(int key) {
  auto it = std::find_if(held_.begin(), held_.end(), [&](auto& h) { return h.key == key; });
  if (it == held_.end()) return;
  bool longSent = it->longSent;
  scheduler_.cancel(it->next);
  // The key leaves held_ before its release event goes out, so handlers of that event already find
  // it up.
  held_.erase(it);
  keyEvent(key, longSent ? keys::KBD_LONG_RELEASE : keys::KBD_SHORT_RELEASE);
}

void Phone::hold(int key, uint64_t ms) {
  keyDown(key);
  wait(ms);
  keyUp(key);
}

void Phone::power(bool longPress) {
  input([&] {
    for (auto& fn : keyActivity_) fn();
    uint32_t event = longPress ? keys::ONOFFKEY_LONG_PRESS_EVENT : keys::ONOFFKEY_SHORT_PRESS_EVENT;
    // A hook that takes the event suppresses the default action, both the power-off and the menu.
    if (raiseEvent(event)) return;
    if (longPress) powerOff();
    else powerMenu_ = {true, 0};
  });
}

void Phone::powerOff() {
  if (!poweredOn_) return;
  poweredOn_ = false;
  stopVibrator();
  setLevel(Device::Torch, 0);
  setLevel(Device::Backlight, 0);
  if (trace_.wants(TraceKind::Phone)) trace_.emit(now(), TraceKind::Phone, {{"state", "off"}});
}

void Phone::setKeyLock(bool on) { hardware_.keyLocked = on; }

bool Phone::about(const std::string& bookName) {
  Book* book = books_->byName(bookName);
  if (!book) return false;
  // Copied out so that the handling below does not depend on the Book pointer staying valid.
  uint32_t record = book->record;
  input([&] { sendPageEvent(record, keys::AUTHOR_INFO_EVENT); });
  return true;
}

bool Phone::terminate(const std::string& bookName) {
  Book* book = books_->byName(bookName);
  if (!book) return false;
  uint32_t record = book->record;
  input([&] { sendPageEvent(record, keys::TERMINATE_EVENT); });
  return true;
}

}  // namespace fw

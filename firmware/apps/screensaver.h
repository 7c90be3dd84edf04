// The standby screensaver. After the profile's idle time at standby (restarted by every key
// event) a book named profile.screensaverBook goes on top of the standby session with a GUI;
// the firmware raises the activation event (0x7BB on chips 0x7100, 0x8000 and 0x8040, 0x851 on
// every other chip) and repaints. Until an applet installs a draw method the GUI shows the
// firmware's own screensaver. A key other than volume up, volume down and play, reaching the
// firmware while the screensaver is in front, dismisses it: the book is freed and
// RETURN_TO_STANDBY_EVENT is raised.
#pragma once
#include <cstdint>

#include "firmware/kernel/scheduler.h"
#include "firmware/gui/gui.h"

namespace fw {
class Hooks;
class KeyInput;
struct Profile;
}  // namespace fw

namespace fw::apps {

class Clock;
class Language;

uint32_t screensaverEvent(uint32_t chip);

// What the built-in applications use of the phone: their books and GUIs, the event hooks they
// raise, the key input (the power menu keeps the screensaver away), the screen they repaint,
// the scheduler of their times, the profile.
struct AppParts {
  Guis& guis;
  Books& books;
  RecordRam& ram;
  Hooks& hooks;
  const KeyInput& keys;
  Screen& screen;
  Scheduler& scheduler;
  const Profile& profile;
};

class Screensaver {
 public:
  Screensaver(const AppParts& parts, Clock& clock, Language& language);

  bool up() const { return book_ != 0; }
  uint32_t book() const { return book_; }
  Gui* gui() const;
  // Brings the screensaver up now (nothing when it is up); runs inside an input.
  void activate();
  // Back to standby; false when the screensaver was not up.
  bool dismiss();
  // Every key event: the idle time starts again.
  void restartIdle();

  void save(StateWriter& out) const;  // its book and idle time; the GUI is one of the GUIs
  void load(StateReader& in);

 private:
  void idleOver();

  AppParts parts_;
  Clock& clock_;
  Language& language_;
  uint32_t book_ = 0;
  Scheduler::Handle idle_;
};

// The screensaver's GUI: the firmware's own drawing is a dim clock and date.
class ScreensaverGui : public Gui {
 public:
  ScreensaverGui(const GuiParts& parts, uint32_t book, ModuleId module, Screensaver& owner, const Clock& clock,
                 const Language& language)
      : Gui(parts, book, module), owner_(owner), clock_(clock), language_(language) {}
  ScreensaverGui(const GuiParts& parts, const Saved& saved, Screensaver& owner, const Clock& clock,
                 const Language& language)
      : Gui(parts, saved), owner_(owner), clock_(clock), language_(language) {}
  const char* kind() const override { return "screensaver"; }
  void draw(Screen& screen) override;
  std::string look() const override;
  bool key(int key, uint32_t mode) override;

 private:
  Screensaver& owner_;
  const Clock& clock_;
  const Language& language_;
};

}  // namespace fw::apps

// The firmware's built-in applications and the phone state they keep: the clock with the
// user's formats, the language resources, standby, the screensaver and the media players.
#pragma once
#include <memory>

#include "firmware/apps/clock.h"
#include "firmware/apps/language.h"
#include "firmware/apps/media.h"
#include "firmware/apps/phone_state.h"
#include "firmware/apps/screensaver.h"
#include "firmware/apps/standby.h"

namespace fw {
struct Hardware;
class TextStore;
}  // namespace fw

namespace fw::apps {

class BuiltIns {
 public:
  // The phone's composition root wires them into the key input and the end of each input.
  BuiltIns(const AppParts& parts, TextStore& texts, Hardware& hardware);

  Clock& clock() { return clock_; }
  Language& language() { return language_; }
  PhoneState& state() { return state_; }
  Standby& standby() { return standby_; }
  Screensaver& screensaver() { return screensaver_; }
  MediaPlayers& media() { return media_; }

  // Sets the clock; the standby clock keeps in step with the minutes from then on.
  void setClock(const DateTime& at);

  // Each application in a section of its own; standby keeps only what it draws from.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  void armMinuteTick();
  void minuteChanged();

  AppParts parts_;
  Clock clock_;
  Language language_;
  PhoneState state_;
  Standby standby_;
  Screensaver screensaver_;
  MediaPlayers media_;
  Scheduler::Handle minuteTick_;
};

}  // namespace fw::apps

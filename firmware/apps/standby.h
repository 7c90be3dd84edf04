// The standby screen, the bottom of everything: status bar, operator line, clock, weekday and
// date in the user's formats and the phone's language, and the soft-key labels.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "firmware/display/display.h"

namespace fw {
struct Hardware;
class Scheduler;
class Screen;
}  // namespace fw

namespace fw::apps {

class Clock;
class Language;

class Standby {
 public:
  static constexpr const char* kOperator = "Tessera";
  static constexpr const char* kLeftSoftKey = "Menu";
  static constexpr const char* kRightSoftKey = "Contacts";

  Standby(const Hardware& hardware, const Scheduler& time, Clock& clock, Language& language)
      : hardware_(hardware), time_(time), clock_(clock), language_(language) {}

  void draw(Screen& screen) const;
  const std::string& look() const;  // changes whenever the picture would

 private:
  struct Texts {
    std::u16string time, date;
  };
  // Formatted again only when the minute shown or a format changes: the screen asks for its
  // look after every input.
  const Texts& texts() const;
  struct Shown {
    int64_t minute;
    uint8_t dateFormat, timeFormat;
    int batteryPercent, charging;
    bool keyLocked;
    int soundProfile;
    bool operator==(const Shown&) const = default;
  };
  Shown shownNow() const;
  mutable std::optional<Shown> textsFor_, lookFor_;
  mutable Texts texts_;
  mutable std::string look_;
  // The last picture drawn and the look it was drawn for: the same look shows it again.
  mutable std::optional<display::Framebuffer> picture_;
  mutable std::string pictureLook_;

  const Hardware& hardware_;
  const Scheduler& time_;
  Clock& clock_;
  Language& language_;
};

// The time and date lines of the firmware's own screens at the phone's current time: the time in
// the user's time format, the date in the user's date format after the short weekday name.
// The clock's time and date at virtual time now, as the firmware's screens show them.
std::u16string clockLine(uint64_t now, const Clock& clock);
std::u16string dateLine(uint64_t now, const Clock& clock, const Language& language);

}  // namespace fw::apps

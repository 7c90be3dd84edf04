/*
 * Draws the standby screen and keeps the work small by caching on three levels. shownNow() gathers
 * the clock and hardware state, texts() keeps the two formatted lines, look() joins both into a
 * string, and draw() uses that string to decide whether the last picture can be shown again. The
 * caches are mutable members, so these const methods do change the object.
 */
#include "firmware/apps/standby.h"

#include "firmware/apps/clock.h"
#include "firmware/apps/language.h"
#include "firmware/apps/standby_drawing.h"
#include "firmware/gui/screen.h"
#include "firmware/logic/text_units.h"
#include "firmware/devices/hardware.h"
#include "firmware/kernel/scheduler.h"

namespace fw::apps {

namespace {

constexpr const char* kShortDays[] = {"SUN_TXT", "MON_TXT", "TUE_TXT", "WED_TXT", "THU_TXT", "FRI_TXT", "SAT_TXT"};

std::u16string ascii(std::string_view text) { return utf8ToUnits(text); }

}  // namespace

std::u16string clockLine(uint64_t at, const Clock& clock) {
  DateTime now = clock.at(at);
  return ascii(formatTime(now.hour, now.minute, clock.timeFormat));
}

std::u16string dateLine(uint64_t at, const Clock& clock, const Language& language) {
  DateTime now = clock.at(at);
  std::u16string day = language.text(kShortDays[weekday(now.year, now.month, now.day)]).value_or(u"");
  return day + u"  " + ascii(formatDate(now.year, now.month, now.day, clock.dateFormat));
}

// The braces fill Shown by position, so the order must follow the struct's fields.
Standby::Shown Standby::shownNow() const {
  const Hardware& hw = hardware_;
  return {clock_.minuteAt(time_.now()), clock_.dateFormat, clock_.timeFormat, hw.battery.percent,
          hw.battery.charging, hw.keyLocked, hw.soundProfile};
}

const Standby::Texts& Standby::texts() const {
  Shown now = shownNow();
  // Only the minute and the two formats count here; a change of battery or key lock leaves the
  // lines as they are.
  if (!textsFor_ || textsFor_->minute != now.minute || textsFor_->dateFormat != now.dateFormat ||
      textsFor_->timeFormat != now.timeFormat) {
    texts_ = {clockLine(time_.now(), clock_), dateLine(time_.now(), clock_, language_)};
    textsFor_ = now;
  }
  return texts_;
}

void Standby::draw(Screen& screen) const {
  const Texts& shown = texts();
  display::Framebuffer& fb = screen.framebuffer();
  // The sizes must match because the pixels are copied as a whole vector: a picture of another
  // size would leave the framebuffer's pixel count at odds with its width and height.
  if (picture_ && picture_->width() == fb.width() && picture_->height() == fb.height() && pictureLook_ == look()) {
    fb.pixels() = picture_->pixels();
  } else {
    const Hardware& hw = hardware_;
    display::StandbyView view;
    view.time = screen.glyphs(shown.time);
    view.date = screen.glyphs(shown.date);
    view.operatorName = display::glyphsFromUtf8(kOperator);
    view.leftSoftKey = display::glyphsFromUtf8(kLeftSoftKey);
    view.rightSoftKey = display::glyphsFromUtf8(kRightSoftKey);
    view.batteryPercent = hw.battery.percent;
    view.charging = hw.battery.charging == 2 || hw.battery.charging == 8;
    view.keyLocked = hw.keyLocked;
    view.silent = hw.soundProfile == 1;
    display::drawStandby(fb, screen.fonts(), view);
    picture_ = fb;
    pictureLook_ = look();
  }
  // Noted on both paths, so a reused picture reports the same five texts as a fresh one.
  for (auto& text : {ascii(kOperator), shown.time, shown.date, ascii(kLeftSoftKey), ascii(kRightSoftKey)})
    screen.note(text);
}

// With the hardware's default values the string ends in "|87|0|0|0": percent, charging, key lock,
// sound profile. Further state that the picture shows must go into both Shown and this string, or
// draw() would keep the old picture.
const std::string& Standby::look() const {
  if (lookFor_ == shownNow()) return look_;
  const Texts& shown = texts();
  const Hardware& hw = hardware_;
  look_ = unitsToUtf8(shown.time) + "|" + unitsToUtf8(shown.date) + "|" + std::to_string(hw.battery.percent) + "|" +
          std::to_string(hw.battery.charging) + "|" + std::to_string(hw.keyLocked) + "|" +
          std::to_string(hw.soundProfile);
  lookFor_ = shownNow();
  return look_;
}

}  // namespace fw::apps

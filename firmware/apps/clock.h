// The phone's clock and the user's date and time formats. The clock runs with virtual time: a
// date-time set at some moment advances with the phone's milliseconds from then on.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "firmware/logic/state_io.h"

namespace fw::apps {

struct DateTime {
  int year = 2026, month = 12, day = 20;
  int hour = 9, minute = 0, second = 0;
};

// "2026-12-20" and "09:05:09" (seconds optional); nullopt for a date or time that does not exist.
std::optional<DateTime> parseDateTime(std::string_view date, std::string_view time);

// The user's date formats, by the code that DateFormat answers.
struct DateFormatInfo {
  uint8_t code;
  const char* name;     // as scenarios and docs write it
  const char* example;  // 20 December 2026
};
std::span<const DateFormatInfo> dateFormats();
std::optional<uint8_t> dateFormatByName(std::string_view name);

// Time formats: 0 is 24-hour ("09:05"), 1 is 12-hour ("9:05 am").
constexpr uint8_t kTime24h = 0, kTime12h = 1;
std::optional<uint8_t> timeFormatByName(std::string_view name);  // "24h" or "12h"

// Texts in a format; an unknown code formats as code 0.
std::string formatDate(int year, int month, int day, uint8_t code);
std::string formatTime(int hour, int minute, uint8_t code);

// 0 Sunday to 6 Saturday, for a real calendar date.
int weekday(int year, int month, int day);

class Clock {
 public:
  Clock() { set(DateTime{}, 0); }
  // Sets the date-time shown at virtual time now.
  void set(const DateTime& at, uint64_t now);
  DateTime at(uint64_t now) const;
  // Milliseconds from now until the minute shown changes.
  uint64_t untilNextMinute(uint64_t now) const;
  // The minute shown, counted from 1970: equal values show the same date and time of day.
  int64_t minuteAt(uint64_t now) const;

  uint8_t dateFormat = 0;
  uint8_t timeFormat = kTime24h;

  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  int64_t epochMs_ = 0;  // what the clock showed at virtual time setAt_, in ms since 1970
  uint64_t setAt_ = 0;
};

}  // namespace fw::apps

/*
 * Parses, formats and advances calendar time. Clock never ticks: it holds the milliseconds since
 * 1970 it was set to and the virtual time of that moment, and every reading adds the virtual
 * milliseconds passed since. Calendar arithmetic is left to std::chrono and knows no time zones.
 * The user's formats are small codes stored beside the clock and handed to the formatting
 * functions.
 */
#include "firmware/apps/clock.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace fw::apps {

namespace {

namespace chr = std::chrono;

// Each code equals its index: Clock::load accepts a code by comparing it with the table's size. A
// new row also needs a case in formatDate, or it prints as code 0.
constexpr DateFormatInfo kDateFormats[] = {
    {0, "dd.mm.yyyy", "20.12.2026"},
    {1, "mm/dd/yyyy", "12/20/2026"},
    {2, "yyyy-mm-dd", "2026-12-20"},
    {3, "dd/mm/yyyy", "20/12/2026"},
};

// Whole numbers separated by sep, each of exactly the given width.
template <size_t N>
bool readFields(std::string_view text, char sep, const int (&widths)[N], int (&out)[N], size_t needed) {
  // Fields the text doesn't reach keep the caller's values: "09:05" with needed 2 fills two fields
  // and leaves the seconds at 0.
  size_t at = 0, field = 0;
  for (; field < N && at < text.size(); field++) {
    if (field && text[at++] != sep) return false;
    auto begin = text.data() + at;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), out[field]);
    // from_chars takes every digit it finds, so "20260-12-20" fails with a width of 5 instead of
    // being cut to 2026. A text ending in a separator fails here too, as no number follows.
    if (error != std::errc() || end - begin != widths[field]) return false;
    at += size_t(end - begin);
  }
  // Text left over after the last field makes the whole string invalid.
  return at == text.size() && field >= needed;
}

chr::sys_days daysOf(int year, int month, int day) {
  // There is no check here: a day past the month's end runs on into the next month, so 30 February
  // 2026 would count as 2 March. Callers pass dates that exist.
  return chr::sys_days(chr::year(year) / chr::month(unsigned(month)) / chr::day(unsigned(day)));
}

}  // namespace

std::optional<DateTime> parseDateTime(std::string_view date, std::string_view time) {
  int d[3] = {}, t[3] = {};
  if (!readFields(date, '-', {4, 2, 2}, d, 3) || !readFields(time, ':', {2, 2, 2}, t, 2)) return std::nullopt;
  chr::year_month_day ymd{chr::year(d[0]), chr::month(unsigned(d[1])), chr::day(unsigned(d[2]))};
  // ok() knows month lengths and leap years, so 2026-02-29 is refused.
  if (!ymd.ok() || t[0] > 23 || t[1] > 59 || t[2] > 59) return std::nullopt;
  return DateTime{d[0], d[1], d[2], t[0], t[1], t[2]};
}

std::span<const DateFormatInfo> dateFormats() { return kDateFormats; }

std::optional<uint8_t> dateFormatByName(std::string_view name) {
  for (auto& format : kDateFormats)
    if (name == format.name) return format.code;
  return std::nullopt;
}

std::optional<uint8_t> timeFormatByName(std::string_view name) {
  if (name == "24h") return kTime24h;
  if (name == "12h") return kTime12h;
  return std::nullopt;
}

std::string formatDate(int year, int month, int day, uint8_t code) {
  char text[40];
  switch (code) {
    case 1: std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year); break;
    case 2: std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day); break;
    case 3: std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year); break;
    default: std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year); break;
  }
  return text;
}

std::string formatTime(int hour, int minute, uint8_t code) {
  char text[24];
  if (code == kTime12h) {
    // Hours 0 and 12 both show as 12: 00:05 is "12:05 am", 13:05 is "1:05 pm".
    int shown = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(text, sizeof text, "%d:%02d %s", shown, minute, hour < 12 ? "am" : "pm");
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  }
  return text;
}

int weekday(int year, int month, int day) {
  return int(chr::weekday(daysOf(year, month, day)).c_encoding());
}

void Clock::set(const DateTime& at, uint64_t now) {
  auto moment = daysOf(at.year, at.month, at.day) + chr::hours(at.hour) + chr::minutes(at.minute) +
                chr::seconds(at.second);
  epochMs_ = chr::duration_cast<chr::milliseconds>(moment.time_since_epoch()).count();
  setAt_ = now;
}

DateTime Clock::at(uint64_t now) const {
  // The unsigned difference is made signed, so a now before setAt_ reads as an earlier time.
  chr::sys_time<chr::milliseconds> moment{chr::milliseconds(epochMs_ + int64_t(now - setAt_))};
  // floor, not truncation, keeps times before 1970 right: -1 ms falls on 31 December 1969 at
  // 23:59:59.
  auto days = chr::floor<chr::days>(moment);
  chr::year_month_day ymd{days};
  chr::hh_mm_ss hms{chr::floor<chr::seconds>(moment - days)};
  return DateTime{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                  int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())};
}

int64_t Clock::minuteAt(uint64_t now) const {
  int64_t shown = epochMs_ + int64_t(now - setAt_);
  // Division rounds toward zero, so a negative time within a minute needs one less: -1 ms is
  // minute -1, not 0.
  return shown / 60000 - (shown % 60000 < 0);
}

uint64_t Clock::untilNextMinute(uint64_t now) const {
  int64_t shown = epochMs_ + int64_t(now - setAt_);
  // Adding 60000 brings a negative remainder into 0 to 59999. The result is thus 1 to 60000: a
  // full minute on the boundary itself, never a delay of 0 that would fire again at once.
  int64_t into = ((shown % 60000) + 60000) % 60000;
  return uint64_t(60000 - into);
}

void Clock::save(StateWriter& out) const {
  out.begin("clck");
  out.i64(epochMs_);
  out.u64(setAt_);
  out.u8(dateFormat);
  out.u8(timeFormat);
  out.end();
}

void Clock::load(StateReader& in) {
  in.begin("clck");
  int64_t epochMs = in.i64();
  uint64_t setAt = in.u64();
  uint8_t date = in.u8(), time = in.u8();
  // Years 1 to 9999: what a date line can show.
  if (epochMs < -62135596800000 || epochMs > 253402300799999) in.fail("the clock is out of range");
  if (date >= dateFormats().size() || time > kTime12h) in.fail("an unknown date or time format");
  in.end();
  // The members are set only after all values are read and checked.
  epochMs_ = epochMs;
  setAt_ = setAt;
  dateFormat = date;
  timeFormat = time;
}

}  // namespace fw::apps

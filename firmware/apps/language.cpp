/*
 * Finds built-in texts by name in the phone's language and converts them from UTF-8 to the phone's
 * byte units. textByName makes a text store resource at the first request and remembers its id in
 * made_, so later requests for that name give the same id. That map is what gets saved; the
 * language code is not.
 */
#include "firmware/apps/language.h"

#include <algorithm>
#include <array>

#include "firmware/display/display.h"
#include "firmware/logic/text_units.h"

namespace fw::apps {

namespace {

// The order is that of the columns in Resource::text, since text() uses a code's index here as the
// column there. A new language needs an entry in both.
constexpr const char* kCodes[] = {"en", "de", "ru"};

struct Resource {
  const char* name;
  std::array<const char*, 3> text;  // en, de, ru (UTF-8)
};

constexpr Resource kResources[] = {
    {"SUNDAY_TXT", {"Sunday", "Sonntag", "Воскресенье"}},
    {"MONDAY_TXT", {"Monday", "Montag", "Понедельник"}},
    {"TUESDAY_TXT", {"Tuesday", "Dienstag", "Вторник"}},
    {"WEDNESDAY_TXT", {"Wednesday", "Mittwoch", "Среда"}},
    {"THURSDAY_TXT", {"Thursday", "Donnerstag", "Четверг"}},
    {"FRIDAY_TXT", {"Friday", "Freitag", "Пятница"}},
    {"SATURDAY_TXT", {"Saturday", "Samstag", "Суббота"}},
    {"SUN_TXT", {"Sun", "So", "Вс"}},
    {"MON_TXT", {"Mon", "Mo", "Пн"}},
    {"TUE_TXT", {"Tue", "Di", "Вт"}},
    {"WED_TXT", {"Wed", "Mi", "Ср"}},
    {"THU_TXT", {"Thu", "Do", "Чт"}},
    {"FRI_TXT", {"Fri", "Fr", "Пт"}},
    {"SAT_TXT", {"Sat", "Sa", "Сб"}},
};

// Code points as the phone stores them: up to 0x7F as they are, the rest as their CP1251 byte.
std::u16string asCp1251Units(std::string_view utf8) {
  std::u16string units;
  for (char16_t c : utf8ToUnits(utf8)) {
    if (c < 0x80) {
      units.push_back(c);
      continue;
    }
    char16_t unit = u'?';
    // The table only maps bytes to Unicode, so the reverse is a search of the upper 128 bytes:
    // U+0412 gives 0xC2. A character without a CP1251 byte stays '?'.
    for (int byte = 0x80; byte <= 0xFF; byte++)
      if (display::cp1251ToUnicode(uint8_t(byte)) == c) unit = char16_t(byte);
    units.push_back(unit);
  }
  return units;
}

}  // namespace

Language::Language(TextStore& texts, std::string code) : texts_(texts), code_(std::move(code)) {
  // With unknown codes replaced, the search in text() always finds code_, and its column stays
  // within the three texts.
  if (std::find(std::begin(kCodes), std::end(kCodes), code_) == std::end(kCodes)) code_ = "en";
}

std::span<const char* const> Language::codes() { return kCodes; }

std::optional<std::u16string> Language::text(std::string_view name) const {
  size_t column = size_t(std::find(std::begin(kCodes), std::end(kCodes), code_) - std::begin(kCodes));
  for (auto& resource : kResources)
    if (name == resource.name) return asCp1251Units(resource.text[column]);
  return std::nullopt;
}

std::optional<uint32_t> Language::textByName(std::u16string_view name) {
  // std::less<> lets the map be searched with the view itself, without building a string.
  if (auto it = made_.find(name); it != made_.end()) return it->second;
  std::string narrow;
  for (char16_t c : name) {
    // Resource names are ASCII. Without this test the cast would keep just the low byte, and
    // U+0153 would pass for 'S'.
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(char(c));
  }
  auto units = text(narrow);
  if (!units) return std::nullopt;
  uint32_t id = texts_.resource({units->begin(), units->end()});
  // Only names that exist are remembered; an unknown one is searched for again each time.
  made_.emplace(std::u16string(name), id);
  return id;
}

void Language::save(StateWriter& out) const {
  out.begin("lang");
  out.count(made_.size());
  for (auto& [name, id] : made_) {
    out.units(name);
    out.u32(id);
  }
  out.end();
}

void Language::load(StateReader& in) {
  in.begin("lang");
  std::map<std::u16string, uint32_t, std::less<>> made;
  for (size_t n = in.count(8); n > 0; --n) {
    std::u16string name = in.units();
    made[name] = in.u32();
  }
  in.end();
  // The loaded map replaces the old one whole, so ids made before the load are forgotten.
  made_ = std::move(made);
}

}  // namespace fw::apps

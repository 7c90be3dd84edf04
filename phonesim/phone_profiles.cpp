/*
 * Holds a fixed table of named phones and turns a phone back into scenario lines. Lookup, the list
 * of names and the printed listing all read the same table, so an entry added there shows up in
 * each of them. The table lives as long as the program, which lets callers keep the pointers and
 * spans they are given.
 */
#include "phonesim/phone_profiles.h"
#include "phonesim/exit_status.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace phonesim {
namespace {

// Uppercase digits without padding, as in 0x16F. The longest result, 0x and eight digits, fits the
// buffer with its end mark.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Fields without a parameter here, such as the idle and inactivity times, keep the defaults of
// fw::Profile.
fw::Profile phone(uint32_t chip, int width, int height, std::string language, int model, std::set<uint32_t> without = {}) {
  fw::Profile p;
  p.chip = chip;
  p.width = width;
  p.height = height;
  p.language = std::move(language);
  p.model = model;
  p.without = std::move(without);
  return p;
}

// The services a phone may lack: the time and date formats, Date2ID, the chip id, the backlight
// and the named-resource lookup.
const std::set<uint32_t> kOptionalServices = {0x16F, 0x1BC, 0x1BD, 0x1BE, 0x24E, 0x287};

// Stays below kOptionalServices: objects of one file are initialised in the order they are
// defined, and the last entry copies that set.
const std::array<PhoneProfile, 5> kProfiles = {{
    {"standard", "240x320 portrait, chip 0x8040: the phone every scenario starts from", phone(0x8040, 240, 320, "en", 0)},
    {"compact", "176x220 portrait, chip 0x7100, an older and smaller phone", phone(0x7100, 176, 220, "en", 2)},
    {"landscape", "320x240 landscape, chip 0x9900, the newer generation", phone(0x9900, 320, 240, "en", 3)},
    {"russian", "240x320 portrait, chip 0x8000, Russian texts", phone(0x8000, 240, 320, "ru", 4)},
    {"basic", "240x320 portrait, chip 0x8040, without the optional services (time and date formats, "
              "Date2ID, chip id, backlight, named resources)", phone(0x8040, 240, 320, "en", 0, kOptionalServices)},
}};

}  // namespace

std::span<const PhoneProfile> phoneProfiles() { return kProfiles; }

// Names compare exactly, upper and lower case included.
const PhoneProfile* findPhoneProfile(std::string_view name) {
  auto it = std::find_if(kProfiles.begin(), kProfiles.end(), [&](auto& p) { return p.name == name; });
  return it == kProfiles.end() ? nullptr : &*it;
}

std::string phoneProfileNames() {
  std::string names;
  for (auto& p : kProfiles) names += (names.empty() ? "" : ", ") + std::string(p.name);
  return names;
}

std::string phoneProfileLines(const fw::Profile& p) {
  std::string lines = "phone chip=" + hex(p.chip) + " display=" + std::to_string(p.width) + "x" +
                      std::to_string(p.height) + " lang=" + p.language + " model=" + std::to_string(p.model) +
                      " idle=" + std::to_string(p.idleMs) + "ms inactivity=" + std::to_string(p.inactivityMs) +
                      "ms glyphs=" + (p.latin1Glyphs ? "latin1" : "cp1251");
  // The second line appears only when services are lacking. The set yields them in ascending
  // order, so basic gives "without 0x16F 0x1BC 0x1BD 0x1BE 0x24E 0x287".
  if (!p.without.empty()) {
    lines += "\nwithout";
    for (uint32_t service : p.without) lines += " " + hex(service);
  }
  return lines;
}

int printPhoneProfiles(std::ostream& out) {
  for (auto& p : kProfiles) {
    out << p.name << ": " << p.about << "\n";
    std::string lines = phoneProfileLines(p.phone);
    for (size_t at = 0, end; at < lines.size(); at = end + 1) {
      // The last line has no line break, so find returns npos and min cuts that to the text's
      // length; at then passes the end and the loop stops.
      end = std::min(lines.find('\n', at), lines.size());
      out << "    " << lines.substr(at, end - at) << "\n";
    }
  }
  return kExitHeld;
}

}  // namespace phonesim

// The phone profile: what kind of phone is emulated, fixed before it starts.
#pragma once
#include <cstdint>
#include <set>
#include <string>

namespace fw {

struct Profile {
  uint32_t chip = 0x8040;
  int width = 240, height = 320;
  std::string language = "en";
  int model = 0;                  // cell-name file's phone table index: where the cell record sits
  uint64_t idleMs = 15000;        // standby idle time before the screensaver
  uint64_t inactivityMs = 30000;  // idle time before USER_INACTIVITY_EVENT
  bool latin1Glyphs = false;      // units 0x80-0xFF drawn as Latin-1 instead of CP1251
  std::string screensaverBook = "ScreensaverBook";
  std::set<uint32_t> without;     // services the phone lacks
  uint64_t longPressMs = 800, repeatMs = 150;
  bool operator==(const Profile&) const = default;
};

}  // namespace fw

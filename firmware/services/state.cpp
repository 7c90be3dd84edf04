/*
 * Answers applets' questions about the phone's clock, battery, sound profile and named texts
 * through handlers bound in the service registry. Handlers that report a value write it to guest
 * memory at a pointer argument and keep the return value for a status, while the two formatters
 * return the id of a newly created text. The date and time records share one layout: what
 * GetDateTime writes suits Date2ID from its start and TimeToText from byte 4.
 */
#include "firmware/services/state.h"

#include "firmware/apps/builtins.h"
#include "firmware/service_call.h"
#include "firmware/logic/text_units.h"

namespace fw {

namespace {

// Record layouts as applets read them.
constexpr uint32_t kBatteryRecordSize = 48;
// Byte offsets into the battery record; charging and percent are single bytes, current and
// temperature 32-bit words.
constexpr uint32_t kBatteryCharging = 0, kBatteryCurrent = 16, kBatteryTemperature = 24, kBatteryPercent = 32;
constexpr uint32_t kSilentProfile = 1;

// The false marks the content as 16-bit units rather than icon codes, and the text is created
// under the calling module.
uint32_t newText(ServiceCall& c, const std::string& ascii) {
  std::u16string units = utf8ToUnits(ascii);
  return c.phone.texts().create({units.begin(), units.end()}, false, c.caller);
}

}  // namespace

void registerStateServices(Phone& phone) {
  auto& r = phone.registry();
  // GetDateTime(SYNC, record): u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second, u8 0.
  r.bind("GetDateTime", [](ServiceCall& c) -> uint32_t {
    apps::DateTime now = c.phone.apps().clock().at(c.phone.now());
    // The year is split low byte first: 2024 is 0x07E8 and is stored as E8 07.
    uint8_t record[8] = {uint8_t(now.year), uint8_t(now.year >> 8), uint8_t(now.month), uint8_t(now.day),
                         uint8_t(now.hour), uint8_t(now.minute),    uint8_t(now.second), 0};
    c.memory().write(c.pointer(1), record, sizeof record);
    return 0;
  });
  r.bind("DateFormat", [](ServiceCall& c) -> uint32_t {
    c.memory().write8(c.pointer(1), c.phone.apps().clock().dateFormat);
    return 0;
  });
  r.bind("TimeFormat", [](ServiceCall& c) -> uint32_t {
    c.memory().write8(c.pointer(1), c.phone.apps().clock().timeFormat);
    return 0;
  });
  // TimeToText(time record, format, _) and Date2ID(date record, format, _): new texts of the caller.
  r.bind("TimeToText", [](ServiceCall& c) -> uint32_t {
    uint32_t time = c.pointer(0);
    // The hour is byte 0 and the minute byte 1; seconds are not read.
    return newText(c, apps::formatTime(c.memory().read8(time), c.memory().read8(time + 1), uint8_t(c.arg(1))));
  });
  r.bind("Date2ID", [](ServiceCall& c) -> uint32_t {
    uint32_t date = c.pointer(0);
    auto& m = c.memory();
    return newText(c, apps::formatDate(m.read16(date), m.read8(date + 2), m.read8(date + 3), uint8_t(c.arg(1))));
  });
  r.bind("GetBatteryStatus", [](ServiceCall& c) -> uint32_t {
    uint32_t record = c.pointer(1);
    const Battery& battery = c.phone.hardware().battery;
    auto& m = c.memory();
    // Clearing comes first, so bytes outside the four fields read as 0; done later, it would wipe
    // them.
    m.fill(record, 0, kBatteryRecordSize);
    m.write8(record + kBatteryCharging, uint8_t(battery.charging));
    m.write32(record + kBatteryCurrent, uint32_t(battery.current));
    m.write32(record + kBatteryTemperature, uint32_t(battery.temperature));
    m.write8(record + kBatteryPercent, uint8_t(battery.percent));
    return 0;
  });
  r.bind("GetSoundProfile", [](ServiceCall& c) -> uint32_t {
    c.memory().write32(c.pointer(1), uint32_t(c.phone.hardware().soundProfile));
    return 0;
  });
  r.bind("GetMuteFlag", [](ServiceCall& c) -> uint32_t {
    // The answer depends on the profile passed in, not on the phone's current one. Only its low 16
    // bits count, so 0x00010001 is also silent.
    c.memory().write8(c.pointer(2), (c.arg(1) & 0xFFFF) == kSilentProfile ? 1 : 0);
    return 0;
  });
  // TextIdByName(name, _, &id): a resource of the firmware's, or the empty text for an unknown name.
  r.bind("TextIdByName", [](ServiceCall& c) -> uint32_t {
    auto id = c.phone.apps().language().textByName(c.text16(0, 64));
    // The id is written even for an unknown name; the return value tells the two cases apart.
    c.memory().write32(c.pointer(2), id.value_or(kEmptyText));
    return id ? 1 : 0;
  });
  r.bind("GetScreenLockState", [](ServiceCall&) -> uint32_t { return 0; });
  r.bind("SetScreenLockState", [](ServiceCall&) -> uint32_t { return 0; });
}

}  // namespace fw

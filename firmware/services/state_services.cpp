// Phone state services: clock and formats, battery, sound profile, texts by name, screen lock.
#include "firmware/apps/builtins.h"
#include "firmware/services/service_signatures.h"
#include "firmware/logic/text_units.h"

namespace fw::services {
namespace {

// Record layouts as applets read them.
constexpr uint32_t kBatteryRecordSize = 48;
constexpr uint32_t kBatteryCharging = 0, kBatteryCurrent = 16, kBatteryTemperature = 24, kBatteryPercent = 32;
constexpr uint32_t kSilentProfile = 1;

uint32_t newText(ServiceCall& c, const std::string& ascii) {
  std::u16string units = utf8ToUnits(ascii);
  return c.phone.texts().create({units.begin(), units.end()}, false, c.caller);
}

}  // namespace

// GetDateTime(SYNC, record): u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second, u8 0.
uint32_t GetDateTime(ServiceCall& c, arg::Pointer, arg::Buffer record) {
  apps::DateTime now = c.phone.apps().clock().at(c.phone.now());
  uint8_t bytes[8] = {uint8_t(now.year), uint8_t(now.year >> 8), uint8_t(now.month), uint8_t(now.day),
                      uint8_t(now.hour), uint8_t(now.minute),    uint8_t(now.second), 0};
  record.write(0, bytes, sizeof bytes);
  return 0;
}

uint32_t DateFormat(ServiceCall& c, arg::Pointer, arg::Buffer code) {
  code.write8(0, c.phone.apps().clock().dateFormat);
  return 0;
}

uint32_t TimeFormat(ServiceCall& c, arg::Pointer, arg::Buffer code) {
  code.write8(0, c.phone.apps().clock().timeFormat);
  return 0;
}

// TimeToText(time record, format, _) and Date2ID(date record, format, _): new texts of the caller.
uint32_t TimeToText(ServiceCall& c, arg::Pointer record, int32_t format, int32_t) {
  uint32_t time = record.nonNull();
  return newText(c, apps::formatTime(c.memory().read8(time), c.memory().read8(time + 1), uint8_t(format)));
}

uint32_t Date2ID(ServiceCall& c, arg::Pointer record, int32_t format, int32_t) {
  uint32_t date = record.nonNull();
  auto& m = c.memory();
  return newText(c, apps::formatDate(m.read16(date), m.read8(date + 2), m.read8(date + 3), uint8_t(format)));
}

uint32_t GetBatteryStatus(ServiceCall& c, arg::Pointer, arg::Buffer record) {
  const Battery& battery = c.phone.hardware().battery;
  record.fill(0, kBatteryRecordSize);
  record.write8(kBatteryCharging, uint8_t(battery.charging));
  record.write32(kBatteryCurrent, uint32_t(battery.current));
  record.write32(kBatteryTemperature, uint32_t(battery.temperature));
  record.write8(kBatteryPercent, uint8_t(battery.percent));
  return 0;
}

uint32_t GetSoundProfile(ServiceCall& c, arg::Pointer, arg::Buffer profile) {
  profile.write32(0, uint32_t(c.phone.hardware().soundProfile));
  return 0;
}

uint32_t GetMuteFlag(ServiceCall&, arg::Pointer, int32_t profile, arg::Buffer flag) {
  flag.write8(0, (uint32_t(profile) & 0xFFFF) == kSilentProfile ? 1 : 0);
  return 0;
}

// TextIdByName(name, _, &id): a resource of the firmware's, or the empty text for an unknown name.
uint32_t TextIdByName(ServiceCall& c, arg::Text16 name, int32_t, arg::Buffer out) {
  auto id = c.phone.apps().language().textByName(name.read(64));
  out.write32(0, id.value_or(kEmptyText));
  return id ? 1 : 0;
}

uint32_t GetScreenLockState(ServiceCall&) { return 0; }

uint32_t SetScreenLockState(ServiceCall&, int32_t, int32_t) { return 0; }

}  // namespace fw::services

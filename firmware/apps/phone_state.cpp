/*
 * Puts the current-cell record and the missed-events word into guest memory. The cell record's
 * address depends on the profile's model. The missed events exist twice, in hardware_ and in the
 * guest's word: setMissedEvents writes both, and syncMissedEvents brings the word back in line
 * with hardware_.
 */
#include "firmware/apps/phone_state.h"

#include <algorithm>
#include <array>

#include "emulator/memory_map.h"
#include "emulator/guest_memory.h"
#include "firmware/devices/hardware.h"
#include "firmware/profile.h"

namespace fw::apps {

namespace {

// Indexed by the model number: model 2 has its record at 0x4C041978.
constexpr std::array<uint32_t, 12> kCellRecords = {
    0x4C025610, 0x2018FEE0, 0x4C041978, 0x4C0419C4, 0x4C041E10, 0x20190750,
    0x201853B4, 0x20184B70, 0x20175E54, 0x20175760, 0x2018EC5C, 0x20175D14,
};

constexpr uint32_t kMissedEventsEntry = 0x1A7;

// The cell the phone is in at power-on: 1A2B:3C4D.
constexpr uint8_t kHomeCell[PhoneState::kCellRecordSize] = {0x4D, 0x3C, 0, 0, 0, 0, 0, 0x1A, 0x2B};

}  // namespace

PhoneState::PhoneState(emu::GuestMemory& memory, Hardware& hardware, const Profile& profile)
    : memory_(memory), hardware_(hardware), profile_(profile) {
  // In kHomeCell the half 3C4D lies low byte first at 0, the half 1A2B high byte first at 7. A
  // model without a record skips this step.
  setCell(kHomeCell);
  setMissedEvents(hardware_.missedEvents);
}

std::optional<uint32_t> PhoneState::cellRecordAddress(int model) {
  if (model < 0 || size_t(model) >= kCellRecords.size()) return std::nullopt;
  return kCellRecords[size_t(model)];
}

std::optional<uint32_t> PhoneState::cellRecord() const { return cellRecordAddress(profile_.model); }

bool PhoneState::setCell(std::span<const uint8_t> bytes) {
  auto address = cellRecord();
  if (!address) return false;
  // Fewer than 9 bytes leave the end of the record as it was; extra bytes are ignored.
  memory_.write(*address, bytes.data(), std::min<size_t>(bytes.size(), kCellRecordSize));
  return true;
}

// 0x1A7 * 4 puts the word 0x69C bytes past the base.
uint32_t PhoneState::missedEventsAddress() { return emu::map::kDataWordBase + 4 * (kMissedEventsEntry & 0x3FF); }

void PhoneState::setMissedEvents(uint32_t bits) {
  hardware_.missedEvents = bits;
  memory_.write32(missedEventsAddress(), bits);
}

void PhoneState::syncMissedEvents() {
  uint32_t bits = hardware_.missedEvents;
  // hardware_ wins: a different value in the guest's word is overwritten.
  if (memory_.read32(missedEventsAddress()) != bits) setMissedEvents(bits);
}

}  // namespace fw::apps

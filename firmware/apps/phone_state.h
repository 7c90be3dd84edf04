// Phone state that applets read straight from memory: the current-cell record at the address of
// the emulated model, and the missed-events word (data entry 0x1A7).
#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace emu {
class GuestMemory;
}
namespace fw {
struct Hardware;
struct Profile;
}  // namespace fw

namespace fw::apps {

class PhoneState {
 public:
  static constexpr uint32_t kCellRecordSize = 9;

  PhoneState(emu::GuestMemory& memory, Hardware& hardware, const Profile& profile);

  // Where a phone model keeps its current-cell record (the cell-name file's phone table);
  // nullopt for a model outside the table.
  static std::optional<uint32_t> cellRecordAddress(int model);
  std::optional<uint32_t> cellRecord() const;
  // Writes bytes 0 to 8 of the record; false when the emulated model has none.
  bool setCell(std::span<const uint8_t> bytes);

  // The word behind the address query of entry 0x1A7; bit k set: event indicator k is active.
  static uint32_t missedEventsAddress();
  void setMissedEvents(uint32_t bits);
  void syncMissedEvents();  // the word takes hardware().missedEvents when they differ

 private:
  emu::GuestMemory& memory_;
  Hardware& hardware_;
  const Profile& profile_;
};

}  // namespace fw::apps

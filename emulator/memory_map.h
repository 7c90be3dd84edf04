// The guest address space: where the firmware, the heap, the stack and the phone's data areas live.
#pragma once
#include <cstdint>

namespace emu::map {

constexpr uint32_t kRomBase = 0x10000000;      // return trap, then service stubs
constexpr uint32_t kRomSize = 0x00010000;
// LR of every call the host makes into the guest. It stays at the ROM's first word, right after
// unmapped memory: the engine drops the translation at a run's end address after every run, and
// only there does that cost little (see docs/architecture.md).
constexpr uint32_t kReturnTrap = kRomBase;
constexpr uint32_t kStubBase = kRomBase + 0x1000;  // stub of service N at kStubBase + 8 * N
constexpr uint32_t kStubCount = 0x800;             // services 0..0x7FF have a stub
constexpr uint32_t kDataWordBase = kRomBase + 0xF000;  // data entries answered by address queries

constexpr uint32_t kFirmwareRamBase = 0x11000000;  // records applets read: books, sessions, GUIs
constexpr uint32_t kFirmwareRamSize = 0x00100000;

constexpr uint32_t kHeapBase = 0x12000000;  // MemAlloc; module images live here too
constexpr uint32_t kHeapSize = 0x00400000;

constexpr uint32_t kStackGuardBase = 0x13000000;  // unmapped page below the stack
constexpr uint32_t kStackBase = 0x13001000;
constexpr uint32_t kStackSize = 0x00040000;
constexpr uint32_t kStackTop = kStackBase + kStackSize;

constexpr uint32_t kDataArea1Base = 0x20100000;  // phone data areas, zero-filled
constexpr uint32_t kDataArea1Size = 0x00100000;
constexpr uint32_t kDataArea2Base = 0x4C000000;
constexpr uint32_t kDataArea2Size = 0x00100000;
constexpr uint32_t kTrackPathAddress = 0x4C0F0000;  // audio player's track path, 16-bit units

// A word that faults when executed in ARM state (UDF) and whose halfwords fault in Thumb state.
constexpr uint32_t kPoisonWord = 0xE7FFDEFE;

constexpr uint32_t stubAddress(uint32_t service) { return kStubBase + 8 * service; }

}  // namespace emu::map

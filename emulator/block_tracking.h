// What the CPU keeps about the guest's basic blocks as they run: their instruction size, for
// the watchdog's count, and the pages they came from, for dropping stale translations.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace emu {

// Instruction size of each recently run block, so the watchdog's count needs the CPU state only
// the first time a block runs. Direct-mapped; a new generation empties it when code changes.
class BlockShifts {
 public:
  template <typename ReadThumb>
  uint32_t shift(uint32_t address, ReadThumb isThumb) {
    Entry& entry = entries_[(address >> 1) % entries_.size()];
    if (entry.generation != generation_ || entry.address != address)
      entry = {address, generation_, isThumb() ? 1u : 2u};
    return entry.shift;
  }
  void clear() { ++generation_; }

 private:
  struct Entry {
    uint32_t address = 0;
    uint32_t generation = 0;
    uint32_t shift = 0;
  };
  std::array<Entry, 1024> entries_{};
  uint32_t generation_ = 1;
};

// Pages the guest has run code from since their translations were last dropped, so that host
// writes elsewhere (most services write guest memory) skip the costly drop.
class CodePages {
 public:
  void mark(uint32_t address, uint32_t size) {
    set(address >> kPageBits);
    set((address + size - 1) >> kPageBits);
  }
  // Whether [begin, end) holds such a page; forgets those pages.
  bool take(uint32_t begin, uint64_t end) {
    bool any = false;
    for (uint64_t page = begin >> kPageBits; page <= (end - 1) >> kPageBits; ++page) {
      uint64_t& word = bits_[page / 64];
      uint64_t bit = uint64_t(1) << (page % 64);
      any |= (word & bit) != 0;
      word &= ~bit;
    }
    return any;
  }

 private:
  static constexpr unsigned kPageBits = 12;
  void set(uint32_t page) { bits_[page / 64] |= uint64_t(1) << (page % 64); }
  std::vector<uint64_t> bits_ = std::vector<uint64_t>((uint64_t(1) << (32 - kPageBits)) / 64);
};

}  // namespace emu

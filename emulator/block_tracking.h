// What the CPU keeps about the guest's basic blocks as they run: their instruction count, for
// the watchdog, and the pages they came from, for dropping stale translations.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace emu {

// The guest instructions in each recently run block, so that the block hook's common path is one
// lookup: the CPU state and the page marking are needed only the first time a block runs since
// its entry was made. Direct-mapped; a new generation empties it when code changes. An entry
// means that CodePages holds the block's pages.
class RecentBlocks {
 public:
  // The block's guest instructions, or 0 when it has no entry.
  uint32_t instructions(uint32_t address, uint32_t size) const {
    const Entry& entry = slot(address);
    bool known = entry.generation == generation_ && entry.address == address && entry.size == size;
    return known ? entry.instructions : 0;
  }
  void remember(uint32_t address, uint32_t size, uint32_t instructions) {
    slot(address) = {address, size, generation_, instructions};
  }
  void clear() { ++generation_; }

 private:
  struct Entry {
    uint32_t address = 0;
    uint32_t size = 0;
    uint32_t generation = 0;
    uint32_t instructions = 0;
  };
  Entry& slot(uint32_t address) { return entries_[(address >> 1) % entries_.size()]; }
  const Entry& slot(uint32_t address) const { return entries_[(address >> 1) % entries_.size()]; }

  std::array<Entry, 4096> entries_{};
  uint32_t generation_ = 1;
};

// Pages the guest has run code from since their translations were last dropped, so that host
// writes elsewhere (most services write guest memory) skip the costly drop. Whoever forgets pages
// (take) also clears RecentBlocks, so that the blocks there mark their pages again.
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

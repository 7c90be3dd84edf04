// What the CPU keeps about the guest's basic blocks as they run: their instruction count, for
// the watchdog, and where they came from, for dropping stale translations.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace emu {

// The guest instructions in each recently run block, so that the block hook's common path is one
// lookup: the CPU state and the code marking are needed only the first time a block runs since
// its entry was made. Direct-mapped; a new generation empties it when code changes. An entry
// means that CodeChunks holds the block's chunks.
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

// Where the guest has run code since the translations there were last dropped, in 64-byte
// chunks, so that host writes elsewhere skip the costly drop: most services write guest memory,
// often an applet's data beside its code. Whoever forgets chunks (take) also clears RecentBlocks,
// so that the blocks there mark their chunks again.
class CodeChunks {
 public:
  void mark(uint32_t address, uint32_t size) {
    uint64_t end = uint64_t(address) + size;
    for (uint64_t at = address; at < end;) {
      uint64_t pageEnd = std::min(end, (at | kPageMask) + 1);
      chunksOf(uint32_t(at >> kPageBits)) |= touched(at, pageEnd);
      at = pageEnd;
    }
  }
  struct Taken {
    bool heldCode = false;  // [begin, end) touches such a chunk: drop the code translated there
    bool forgot = false;    // some chunks were forgotten
  };
  // Forgets the chunks that [begin, end) covers whole: once the translations there are dropped,
  // none are left. A chunk it covers in part may still hold translated code, and stays.
  Taken take(uint32_t begin, uint64_t end) {
    Taken taken;
    if (begin >= end) return taken;
    const uint64_t lastPage = (end - 1) >> kPageBits;
    for (uint64_t page = begin >> kPageBits; page <= lastPage;) {
      const std::unique_ptr<Group>& group = groups_[page >> kGroupBits];
      if (!group) {  // no code in these 4 MiB: on to the next group
        page = (page | kGroupMask) + 1;
        continue;
      }
      uint64_t& chunks = (*group)[page & kGroupMask];
      if (chunks) {
        uint64_t pageStart = page << kPageBits;
        uint64_t from = std::max<uint64_t>(begin, pageStart), to = std::min(end, pageStart + kPageMask + 1);
        taken.heldCode |= (chunks & touched(from, to)) != 0;
        uint64_t gone = chunks & covered(from, to);
        taken.forgot |= gone != 0;
        chunks &= ~gone;
      }
      ++page;
    }
    return taken;
  }

 private:
  static constexpr unsigned kPageBits = 12, kChunkBits = 6, kGroupBits = 10;
  static constexpr uint64_t kPageMask = (uint64_t(1) << kPageBits) - 1;
  static constexpr uint64_t kGroupMask = (uint64_t(1) << kGroupBits) - 1;
  // Chunks first..last of a page (indices within the page), or none when first > last.
  static uint64_t chunks(uint64_t first, uint64_t last) {
    if (first > last) return 0;
    uint64_t upTo = last == 63 ? ~uint64_t(0) : (uint64_t(1) << (last + 1)) - 1;
    return upTo & ~((uint64_t(1) << first) - 1);
  }
  // The chunks that [from, to), within one page, touches and covers whole.
  static uint64_t touched(uint64_t from, uint64_t to) {
    return chunks((from & kPageMask) >> kChunkBits, ((to - 1) & kPageMask) >> kChunkBits);
  }
  static uint64_t covered(uint64_t from, uint64_t to) {
    uint64_t pageChunk = (from & ~kPageMask) >> kChunkBits;
    uint64_t first = ((from + (uint64_t(1) << kChunkBits) - 1) >> kChunkBits) - pageChunk;
    uint64_t end = (to >> kChunkBits) - pageChunk;  // chunks before this one end by to
    return end == 0 ? 0 : chunks(first, end - 1);
  }
  // A page's chunks of translated code, one bit each, in groups of 1,024 pages made when code is
  // first translated there: a look-up is two indexings (host writes look at every service).
  using Group = std::array<uint64_t, size_t(1) << kGroupBits>;
  uint64_t& chunksOf(uint32_t page) {
    std::unique_ptr<Group>& group = groups_[page >> kGroupBits];
    if (!group) group = std::make_unique<Group>();
    return (*group)[page & kGroupMask];
  }
  std::array<std::unique_ptr<Group>, size_t(1) << (32 - kPageBits - kGroupBits)> groups_;
};

}  // namespace emu

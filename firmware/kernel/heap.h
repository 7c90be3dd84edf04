// A guest heap whose bookkeeping lives on the host, so a guest overrun cannot corrupt it. Each
// block is followed by guard bytes that are checked when it is freed and at unload. Freed module
// images are quarantined: their addresses are handed out again only when nothing else fits.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/guest_memory.h"
#include "firmware/logic/module_id.h"
#include "firmware/logic/state_io.h"

namespace fw {

struct HeapBlock {
  uint32_t address;
  uint32_t size;      // as asked for
  uint32_t reserved;  // size rounded up, guard included
  ModuleId owner;
};

class Heap {
 public:
  static constexpr uint32_t kGuardBytes = 8;
  static constexpr uint8_t kGuardByte = 0xA5;

  Heap(emu::GuestMemory& memory, uint32_t base, uint32_t size);

  // A block of at least size bytes (8-byte aligned), or 0 when there is no room.
  uint32_t allocate(uint32_t size, ModuleId owner);
  // The block that starts at address, if any; the block that holds address, if any.
  const HeapBlock* find(uint32_t address) const;
  const HeapBlock* holding(uint32_t address) const;
  // Frees a block; false when address starts no block.
  bool release(uint32_t address);
  // Frees a block into quarantine: it counts as free, but allocate() takes it again only when
  // no other hole fits, oldest quarantined first. False when address starts no block.
  bool quarantine(uint32_t address);
  void setOwner(uint32_t address, ModuleId owner);
  // True when the guard bytes after the block are intact.
  bool guardIntact(const HeapBlock& block) const;

  std::vector<HeapBlock> ownedBy(ModuleId owner) const;
  uint32_t freeBytes() const { return free_; }
  uint32_t usedBytes() const { return size_ - free_; }
  uint32_t peakUsed() const { return peak_; }
  uint32_t usedBy(ModuleId owner) const;  // bytes reserved by the owner's blocks, guards included
  bool contains(uint32_t address) const { return address >= base_ && address < base_ + size_; }

  // Blocks, holes and quarantine; load checks that they tile the heap exactly.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  emu::GuestMemory& memory_;
  uint32_t base_, size_;
  uint32_t free_, peak_ = 0;
  std::map<uint32_t, HeapBlock> used_;
  std::map<uint32_t, uint32_t> holes_;  // address -> size, coalesced
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> quarantined_;  // order -> (address, size)
  uint64_t quarantineSeq_ = 0;
  std::map<ModuleId, uint32_t> usedBy_;

  uint32_t take(uint32_t size, ModuleId owner);
  uint32_t unlink(uint32_t address);  // drops a used block from the books: its reserved size, or 0
  void addHole(uint32_t start, uint32_t length);
};

}  // namespace fw

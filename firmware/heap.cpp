/*
 * Hands out blocks of a guest address range, first fit from the lowest address, with all
 * bookkeeping in two maps: used_ for blocks and holes_ for free ranges. Every byte of the range
 * belongs to one or the other, and free_ is the sum of the holes. Only the guard bytes are written
 * to guest memory.
 */
#include "firmware/heap.h"

namespace fw {

Heap::Heap(emu::GuestMemory& memory, uint32_t base, uint32_t size)
    : memory_(memory), base_(base), size_(size), free_(size) {
  holes_[base] = size;
}

uint32_t Heap::allocate(uint32_t size, ModuleId owner) {
  // Turns away sizes that would wrap in the rounding below: 0xFFFFFFFF plus 15 would reserve just
  // 8 bytes.
  if (size > size_) return 0;
  // Room for the guard, rounded up to 8: 20 bytes reserve 32 and leave a 12-byte guard, 24 also
  // reserve 32 and leave 8. Multiples of 8 keep addresses aligned as long as the base is.
  uint32_t reserved = (size + kGuardBytes + 7) & ~7u;
  for (auto it = holes_.begin(); it != holes_.end(); ++it) {
    auto [address, length] = *it;
    if (length < reserved) continue;
    holes_.erase(it);
    if (length > reserved) holes_[address + reserved] = length - reserved;
    used_[address] = HeapBlock{address, size, reserved, owner};
    free_ -= reserved;
    peak_ = std::max(peak_, size_ - free_);
    memory_.fill(address + size, kGuardByte, reserved - size);
    return address;
  }
  return 0;
}

const HeapBlock* Heap::find(uint32_t address) const {
  auto it = used_.find(address);
  return it == used_.end() ? nullptr : &it->second;
}

const HeapBlock* Heap::holding(uint32_t address) const {
  auto it = used_.upper_bound(address);
  if (it == used_.begin()) return nullptr;
  --it;
  // Measured against the size asked for, so an address in the guard belongs to no block.
  return address - it->first < it->second.size ? &it->second : nullptr;
}

bool Heap::guardIntact(const HeapBlock& block) const {
  const uint8_t* guard = memory_.span(block.address + block.size, block.reserved - block.size);
  for (uint32_t i = 0; i < block.reserved - block.size; i++)
    if (guard[i] != kGuardByte) return false;
  return true;
}

bool Heap::release(uint32_t address) {
  auto it = used_.find(address);
  if (it == used_.end()) return false;
  uint32_t start = address, length = it->second.reserved;
  used_.erase(it);
  free_ += length;
  // Joins the freed range with the hole after it, then with the one before, so no two holes touch.
  // Freeing 0x100 to 0x11F between holes at 0xE0 (0x20 long) and 0x120 (0x40 long) leaves one hole
  // at 0xE0, 0x80 long.
  auto next = holes_.lower_bound(start);
  if (next != holes_.end() && start + length == next->first) {
    length += next->second;
    next = holes_.erase(next);
  }
  if (next != holes_.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      prev->second += length;
      return true;
    }
  }
  holes_[start] = length;
  return true;
}

void Heap::setOwner(uint32_t address, ModuleId owner) {
  if (auto it = used_.find(address); it != used_.end()) it->second.owner = owner;
}

std::vector<HeapBlock> Heap::ownedBy(ModuleId owner) const {
  std::vector<HeapBlock> blocks;
  for (auto& [address, block] : used_)
    if (block.owner == owner) blocks.push_back(block);
  return blocks;
}

}  // namespace fw

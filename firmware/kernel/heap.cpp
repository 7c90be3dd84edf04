/*
 * Hands out guest memory first fit from the lowest address, with each range of the heap in exactly
 * one of three maps: used, hole or quarantined. allocate() takes from the holes and turns
 * quarantined ranges into holes only when that fails; release() and quarantine() take a block out
 * of use through unlink() and file its range in one of the other two maps. The free count includes
 * quarantined ranges and scattered holes, so a request below it can still fail. The totals per
 * owner change together with the maps.
 */
#include "firmware/kernel/heap.h"

namespace fw {

Heap::Heap(emu::GuestMemory& memory, uint32_t base, uint32_t size)
    : memory_(memory), base_(base), size_(size), free_(size) {
  holes_[base] = size;
}

uint32_t Heap::allocate(uint32_t size, ModuleId owner) {
  // Also keeps the rounding in take() from wrapping: 0xFFFFFFFF + 15 would come out as 14 and
  // reserve only 8 bytes.
  if (size > size_) return 0;
  for (;;) {
    if (uint32_t address = take(size, owner)) return address;
    if (quarantined_.empty()) return 0;
    // The lowest order is the oldest. One range is given back per turn, so the others stay
    // quarantined if this one makes room; a request that fails in the end has emptied the
    // quarantine.
    auto [address, length] = quarantined_.begin()->second;
    quarantined_.erase(quarantined_.begin());
    addHole(address, length);
  }
}

uint32_t Heap::take(uint32_t size, ModuleId owner) {
  // The guard gets 8 to 15 bytes: size 8 reserves 16, size 9 reserves 24, and size 0 still
  // reserves 8, so each block has an address of its own.
  uint32_t reserved = (size + kGuardBytes + 7) & ~7u;
  for (auto it = holes_.begin(); it != holes_.end(); ++it) {
    // Copied, since the hole is erased before its address and length are used.
    auto [address, length] = *it;
    if (length < reserved) continue;
    holes_.erase(it);
    if (length > reserved) holes_[address + reserved] = length - reserved;
    used_[address] = HeapBlock{address, size, reserved, owner};
    usedBy_[owner] += reserved;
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
  // The first block beyond address is found, and the one before it is the only candidate.
  auto it = used_.upper_bound(address);
  if (it == used_.begin()) return nullptr;
  --it;
  // Compares with size, not reserved, so an address in the guard belongs to no block: one of 9
  // bytes at 0x1000 holds 0x1008 but not 0x1009.
  return address - it->first < it->second.size ? &it->second : nullptr;
}

bool Heap::guardIntact(const HeapBlock& block) const {
  const uint8_t* guard = memory_.span(block.address + block.size, block.reserved - block.size);
  for (uint32_t i = 0; i < block.reserved - block.size; i++)
    if (guard[i] != kGuardByte) return false;
  return true;
}

bool Heap::release(uint32_t address) {
  // 0 can stand for "no such block" because a block reserves at least its guard.
  uint32_t length = unlink(address);
  if (length) addHole(address, length);
  return length != 0;
}

bool Heap::quarantine(uint32_t address) {
  uint32_t length = unlink(address);
  if (length) quarantined_[quarantineSeq_++] = {address, length};
  return length != 0;
}

// Afterwards the range is in no map though already counted as free; the caller must file it as a
// hole or in quarantine.
uint32_t Heap::unlink(uint32_t address) {
  auto it = used_.find(address);
  if (it == used_.end()) return 0;
  uint32_t length = it->second.reserved;
  usedBy_[it->second.owner] -= length;
  used_.erase(it);
  free_ += length;
  return length;
}

// Merges with both neighbours so that no two holes touch. With holes 0x100 (0x20 long) and 0x140
// (0x10 long), adding 0x120 (0x20 long) first absorbs the upper one, then grows the lower one to
// 0x50. The free count is left to unlink().
void Heap::addHole(uint32_t start, uint32_t length) {
  auto next = holes_.lower_bound(start);
  if (next != holes_.end() && start + length == next->first) {
    length += next->second;
    next = holes_.erase(next);
  }
  if (next != holes_.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      prev->second += length;
      return;
    }
  }
  holes_[start] = length;
}

void Heap::setOwner(uint32_t address, ModuleId owner) {
  auto it = used_.find(address);
  if (it == used_.end()) return;
  usedBy_[it->second.owner] -= it->second.reserved;
  usedBy_[owner] += it->second.reserved;
  it->second.owner = owner;
}

uint32_t Heap::usedBy(ModuleId owner) const {
  auto it = usedBy_.find(owner);
  return it == usedBy_.end() ? 0 : it->second;
}

// Copies in address order, so the caller may free blocks while walking the list.
std::vector<HeapBlock> Heap::ownedBy(ModuleId owner) const {
  std::vector<HeapBlock> blocks;
  for (auto& [address, block] : used_)
    if (block.owner == owner) blocks.push_back(block);
  return blocks;
}

void Heap::save(StateWriter& out) const {
  out.begin("heap");
  out.u32(base_);
  out.u32(size_);
  out.u32(peak_);
  out.count(used_.size());
  for (auto& [address, block] : used_) {
    out.u32(address);
    out.u32(block.size);
    out.u32(block.reserved);
    out.i32(block.owner);
  }
  out.count(holes_.size());
  for (auto& [address, length] : holes_) {
    out.u32(address);
    out.u32(length);
  }
  out.u64(quarantineSeq_);
  out.count(quarantined_.size());
  for (auto& [order, range] : quarantined_) {
    out.u64(order);
    out.u32(range.first);
    out.u32(range.second);
  }
  out.end();
}

void Heap::load(StateReader& in) {
  in.begin("heap");
  if (in.u32() != base_ || in.u32() != size_) in.fail("a heap does not fit this phone");
  uint32_t peak = in.u32();
  std::map<uint32_t, HeapBlock> used;
  std::map<uint32_t, uint32_t> pieces;  // every used, free and quarantined range, to check the tiling
  // Catches empty ranges and equal starts; other overlaps and gaps show up in the walk below.
  auto piece = [&](uint32_t address, uint32_t length) {
    if (length == 0 || !pieces.emplace(address, length).second) in.fail("the heap's blocks overlap");
  };
  for (size_t n = in.count(16); n > 0; --n) {
    HeapBlock block{in.u32(), in.u32(), in.u32(), in.i32()};
    // The first test keeps the subtraction in the second from wrapping.
    if (block.size > block.reserved || block.reserved - block.size < kGuardBytes) in.fail("a heap block has no room for its guard");
    piece(block.address, block.reserved);
    used[block.address] = block;
  }
  std::map<uint32_t, uint32_t> holes;
  for (size_t n = in.count(8); n > 0; --n) {
    uint32_t address = in.u32(), length = in.u32();
    piece(address, length);
    holes[address] = length;
  }
  uint64_t seq = in.u64();
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> quarantined;
  for (size_t n = in.count(16); n > 0; --n) {
    uint64_t order = in.u64();
    uint32_t address = in.u32(), length = in.u32();
    // An order at or above the counter could later be given out again by quarantine() and
    // overwrite this entry.
    if (order >= seq || quarantined.contains(order)) in.fail("the heap's quarantine is out of order");
    piece(address, length);
    quarantined[order] = {address, length};
  }
  // In address order each range must begin where the last ended. 64 bits keep the sum from
  // wrapping at the top of the address space.
  uint64_t at = base_;
  for (auto& [address, length] : pieces) {
    if (address != at) in.fail("the heap's blocks do not cover it");
    at += length;
  }
  if (at != uint64_t(base_) + size_) in.fail("the heap's blocks do not cover it");
  uint64_t reserved = 0;
  for (auto& [address, block] : used) reserved += block.reserved;
  if (peak < reserved || peak > size_) in.fail("the heap's peak is below what it holds");
  in.end();
  used_ = std::move(used);
  holes_ = std::move(holes);
  quarantined_ = std::move(quarantined);
  quarantineSeq_ = seq;
  // The totals are not in the saved state but are rebuilt from the blocks.
  usedBy_.clear();
  free_ = size_;
  for (auto& [address, block] : used_) {
    usedBy_[block.owner] += block.reserved;
    free_ -= block.reserved;
  }
  peak_ = peak;
}

}  // namespace fw

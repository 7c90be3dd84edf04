/*
 * Keeps lists that guest code can read in firmware RAM, with the elements held a second time on
 * the host. The host vector is the master copy: a change is made there, and writeGuestList then
 * writes the whole list out again. A list is known by the address of its 8-byte record, which
 * stays put while the element array may move.
 */
#include "firmware/resources/lists.h"

#include <algorithm>

#include "emulator/guest_memory.h"

namespace fw {

GuestList newGuestList(RecordRam& ram) {
  GuestList list{ram.allocRecord(8), 0, 0};
  return list;
}

void writeGuestList(RecordRam& ram, GuestList& list, const std::vector<uint32_t>& elements) {
  auto& memory = ram.memory();
  uint32_t count = uint32_t(elements.size());
  // The old array can go before the new one is made, as the elements are all on the host. The
  // first element gives room for 8, in 32 bytes; a ninth gives room for 18, in 72 bytes. Capacity
  // does not shrink, and a list that was never filled has no array and a null pointer.
  if (count > list.capacity) {
    if (list.items) ram.freeRecord(list.items);
    list.capacity = std::max<uint32_t>(8, count * 2);
    list.items = ram.allocRecord(4 * list.capacity);
  }
  for (uint32_t i = 0; i < count; i++) memory.write32(list.items + 4 * i, elements[i]);
  memory.write16(list.record, 0);
  memory.write16(list.record + 2, uint16_t(count));
  memory.write32(list.record + 4, list.items);
}

void freeGuestList(RecordRam& ram, GuestList& list) {
  if (list.items) ram.freeRecord(list.items);
  ram.freeRecord(list.record);
  list = {};
}

uint32_t Lists::create(ModuleId owner) {
  GuestList guest = newGuestList(ram_);
  auto& list = lists_[guest.record] = List{owner, {}, guest};
  writeGuestList(ram_, list.guest, list.elements);
  return guest.record;
}

bool Lists::insertFirst(uint32_t address, uint32_t element) {
  auto it = lists_.find(address);
  if (it == lists_.end()) return false;
  it->second.elements.insert(it->second.elements.begin(), element);
  writeGuestList(ram_, it->second.guest, it->second.elements);
  return true;
}

bool Lists::release(uint32_t address) {
  auto it = lists_.find(address);
  if (it == lists_.end()) return false;
  freeGuestList(ram_, it->second.guest);
  lists_.erase(it);
  return true;
}

// Answers a copy of the addresses, so the caller can release lists while walking it.
std::vector<uint32_t> Lists::ownedBy(ModuleId owner) const {
  std::vector<uint32_t> found;
  for (auto& [address, list] : lists_)
    if (list.owner == owner) found.push_back(address);
  return found;
}

void saveGuestList(StateWriter& out, const GuestList& list) {
  out.u32(list.record);
  out.u32(list.items);
  out.u32(list.capacity);
}

GuestList loadGuestList(StateReader& in) {
  GuestList list{in.u32(), in.u32(), in.u32()};
  // The bound also keeps the byte size within 32 bits: 0x100000 elements of 4 bytes make 0x400000.
  if (list.capacity > 0x100000) in.fail("a list is larger than firmware RAM");
  return list;
}

void Lists::save(StateWriter& out) const {
  out.begin("list");
  out.count(lists_.size());
  for (auto& [address, list] : lists_) {
    out.u32(address);
    out.i32(list.owner);
    out.count(list.elements.size());
    for (uint32_t element : list.elements) out.u32(element);
    saveGuestList(out, list.guest);
  }
  out.end();
}

void Lists::load(StateReader& in) {
  in.begin("list");
  std::map<uint32_t, List> lists;
  for (size_t n = in.count(24); n > 0; --n) {
    uint32_t address = in.u32();
    List list{in.i32(), {}, {}};
    list.elements.resize(in.count(4));
    for (uint32_t& element : list.elements) element = in.u32();
    list.guest = loadGuestList(in);
    // The map key must be the record's own address, and the elements must fit the array, because
    // writeGuestList writes in place up to the capacity.
    if (list.guest.record != address || list.elements.size() > list.guest.capacity) in.fail("a list does not match its record");
    if (!ram_.memory().contains(address, 8) || (list.guest.items && !ram_.memory().contains(list.guest.items, 4 * list.guest.capacity)))
      in.fail("a list lies outside guest memory");
    lists[address] = std::move(list);
  }
  in.end();
  lists_ = std::move(lists);
}

}  // namespace fw

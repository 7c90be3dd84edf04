/*
 * Keeps each list's elements on the host and mirrors them into phone memory, where an 8-byte
 * record holds the count and the address of an item array. Each change to the elements is followed
 * by sync, which rewrites the mirror from the host copy. The record's address names the list until
 * release.
 */
#include "firmware/lists.h"

#include "firmware/phone.h"

namespace fw {

uint32_t Lists::create(ModuleId owner) {
  uint32_t address = phone_.allocRecord(8);
  lists_[address] = List{owner, {}, 0, 0};
  sync(address, lists_[address]);
  return address;
}

bool Lists::insertFirst(uint32_t address, uint32_t element) {
  auto it = lists_.find(address);
  if (it == lists_.end()) return false;
  it->second.elements.insert(it->second.elements.begin(), element);
  sync(address, it->second);
  return true;
}

bool Lists::release(uint32_t address) {
  auto it = lists_.find(address);
  if (it == lists_.end()) return false;
  if (it->second.items) phone_.firmwareRam().release(it->second.items);
  phone_.firmwareRam().release(address);
  lists_.erase(it);
  return true;
}

std::vector<uint32_t> Lists::ownedBy(ModuleId owner) const {
  std::vector<uint32_t> found;
  for (auto& [address, list] : lists_)
    if (list.owner == owner) found.push_back(address);
  return found;
}

void Lists::sync(uint32_t address, List& list) {
  auto& memory = phone_.memory();
  uint32_t count = uint32_t(list.elements.size());
  // Room for 8 at first, then double the count: the ninth element makes it 18, or 72 bytes. The
  // old array can go first, since the elements are all rewritten below.
  if (count > list.capacity) {
    if (list.items) phone_.firmwareRam().release(list.items);
    list.capacity = std::max<uint32_t>(8, count * 2);
    list.items = phone_.allocRecord(4 * list.capacity);
  }
  for (uint32_t i = 0; i < count; i++) memory.write32(list.items + 4 * i, list.elements[i]);
  memory.write16(address, 0);
  memory.write16(address + 2, uint16_t(count));
  memory.write32(address + 4, list.items);
}

}  // namespace fw

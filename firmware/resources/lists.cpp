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

std::vector<uint32_t> Lists::ownedBy(ModuleId owner) const {
  std::vector<uint32_t> found;
  for (auto& [address, list] : lists_)
    if (list.owner == owner) found.push_back(address);
  return found;
}

}  // namespace fw

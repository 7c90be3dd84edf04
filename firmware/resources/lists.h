// The firmware's lists (ListCreate): {u16 0, u16 count, u32 element array} in firmware RAM.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "firmware/kernel/heap.h"

namespace fw {

class Phone;

// The guest view of a list: {u16 0, u16 count, u32 element array} in firmware RAM, the array
// grown as needed. Session book lists and ListCreate's lists share it.
struct GuestList {
  uint32_t record = 0;
  uint32_t items = 0, capacity = 0;
};
GuestList newGuestList(Phone& phone);
void writeGuestList(Phone& phone, GuestList& list, const std::vector<uint32_t>& elements);
void freeGuestList(Phone& phone, GuestList& list);

class Lists {
 public:
  explicit Lists(Phone& phone) : phone_(phone) {}
  uint32_t create(ModuleId owner);
  bool insertFirst(uint32_t list, uint32_t element);  // false for an unknown list
  bool release(uint32_t list);
  std::vector<uint32_t> ownedBy(ModuleId owner) const;

 private:
  struct List { ModuleId owner; std::vector<uint32_t> elements; GuestList guest; };
  Phone& phone_;
  std::map<uint32_t, List> lists_;
};

}  // namespace fw

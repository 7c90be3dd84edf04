// The firmware's lists (ListCreate): {u16 0, u16 count, u32 element array} in firmware RAM.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "firmware/logic/module_id.h"
#include "firmware/resources/record_ram.h"
#include "firmware/logic/state_io.h"

namespace fw {

// The guest view of a list: {u16 0, u16 count, u32 element array} in firmware RAM, the array
// grown as needed. Session book lists and ListCreate's lists share it.
struct GuestList {
  uint32_t record = 0;
  uint32_t items = 0, capacity = 0;
};
GuestList newGuestList(RecordRam& ram);
void writeGuestList(RecordRam& ram, GuestList& list, const std::vector<uint32_t>& elements);
void freeGuestList(RecordRam& ram, GuestList& list);
void saveGuestList(StateWriter& out, const GuestList& list);
GuestList loadGuestList(StateReader& in);

class Lists {
 public:
  explicit Lists(RecordRam& ram) : ram_(ram) {}
  uint32_t create(ModuleId owner);
  bool insertFirst(uint32_t list, uint32_t element);  // false for an unknown list
  bool release(uint32_t list);
  std::vector<uint32_t> ownedBy(ModuleId owner) const;

  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  struct List { ModuleId owner; std::vector<uint32_t> elements; GuestList guest; };
  RecordRam& ram_;
  std::map<uint32_t, List> lists_;
};

}  // namespace fw

// TextIds: the firmware's text handles. A text holds 16-bit units, or icon codes for an icon line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "firmware/kernel/heap.h"
#include "firmware/logic/state_io.h"

namespace fw {

constexpr uint32_t kEmptyText = 0x6FFFFFFF;

struct Text {
  std::vector<uint32_t> content;  // units, or 0x78000000 | icon for icon lines
  bool icons = false;
  ModuleId owner = kFirmware;
  bool resource = false;          // built-in: never freed
};

class TextStore {
 public:
  // What one module may hold at once; past either, create() answers the empty text, as a phone
  // whose text memory is full does. The firmware's own texts have no quota.
  static constexpr size_t kTextsPerModule = 4096;
  static constexpr size_t kUnitsPerModule = 1 << 20;

  uint32_t create(std::vector<uint32_t> content, bool icons, ModuleId owner);
  uint32_t resource(std::vector<uint32_t> content);  // firmware-owned, permanent
  const Text* find(uint32_t id) const;
  // The text's 16-bit units (icons as their codes' low 16 bits are not units: empty for icons).
  std::u16string units(uint32_t id) const;
  bool release(uint32_t id);            // false for unknown ids, the empty text and resources
  void giveToFirmware(uint32_t id);     // handed to a box, list item or soft key
  std::vector<uint32_t> ownedBy(ModuleId owner) const;  // in id order
  size_t count() const { return texts_.size(); }

  void save(StateWriter& out) const;  // by id
  void load(StateReader& in);

 private:
  struct Usage { size_t texts = 0, units = 0; };
  void account(const Text& text, bool add);

  std::unordered_map<uint32_t, Text> texts_;
  std::unordered_map<ModuleId, Usage> usage_;
  uint32_t next_ = 0x10000001;
};

}  // namespace fw

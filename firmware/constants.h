// The firmware's named constants (index -> name, value) and page events, from the one list in
// runtime/constants.def.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fw {

struct NamedConstant {
  uint32_t index;
  const char* name;
  uint32_t value;
};

std::span<const NamedConstant> namedConstants();
std::span<const NamedConstant> pageEvents();  // value = the firmware's event code

std::optional<uint32_t> constantByIndex(uint32_t index);
std::optional<uint32_t> pageEventByIndex(uint32_t index);
uint32_t constant(std::string_view name);  // for names known to exist; throws otherwise

// Names for traces: the first constant with this value whose name starts with prefix; nullptr
// for none.
const char* findConstantName(std::string_view prefix, uint32_t value);

namespace keys {
#define CONST(index, name, value) constexpr uint32_t name = value;
#define PAGE_EVENT(index, name, code) constexpr uint32_t name = code;
#include "runtime/constants.def"
#undef CONST
#undef PAGE_EVENT
}  // namespace keys

}  // namespace fw

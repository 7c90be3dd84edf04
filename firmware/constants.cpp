/*
 * Expands the one constants list into two tables, named constants and page events, and searches
 * them by index, by name or by value. The searches are linear and return the first match in list
 * order.
 */
#include "firmware/constants.h"

#include <stdexcept>

namespace fw {
namespace {

// Both macros must be defined for each include: the kind not wanted here expands to nothing.
constexpr NamedConstant kConstants[] = {
#define CONST(index, name, value) {index, #name, value},
#define PAGE_EVENT(index, name, code)
#include "runtime/constants.def"
#undef CONST
#undef PAGE_EVENT
};

constexpr NamedConstant kPageEvents[] = {
#define CONST(index, name, value)
#define PAGE_EVENT(index, name, code) {index, #name, code},
#include "runtime/constants.def"
#undef CONST
#undef PAGE_EVENT
};

std::optional<uint32_t> lookup(std::span<const NamedConstant> table, uint32_t index) {
  for (auto& c : table)
    if (c.index == index) return c.value;
  return std::nullopt;
}

}  // namespace

std::span<const NamedConstant> namedConstants() { return kConstants; }
std::span<const NamedConstant> pageEvents() { return kPageEvents; }

std::optional<uint32_t> constantByIndex(uint32_t index) { return lookup(kConstants, index); }
std::optional<uint32_t> pageEventByIndex(uint32_t index) { return lookup(kPageEvents, index); }

uint32_t constant(std::string_view name) {
  for (auto& c : kConstants)
    if (name == c.name) return c.value;
  throw std::logic_error("no named constant " + std::string(name));
}

const char* findConstantName(std::string_view prefix, uint32_t value) {
  // Named constants come before page events, so a constant wins when both kinds fit the prefix and
  // value.
  for (auto table : {std::span<const NamedConstant>(kConstants), std::span<const NamedConstant>(kPageEvents)})
    for (auto& c : table)
      if (c.value == value && std::string_view(c.name).starts_with(prefix)) return c.name;
  return nullptr;
}

}  // namespace fw

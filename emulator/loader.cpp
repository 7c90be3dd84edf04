/*
 * An image file becomes a runnable block of guest memory here. load has the file checked, resolves
 * every constant and event index through the hooks, and only then allocates, copies, relocates and
 * patches the tables. The resulting LoadedImage translates between symbol names and run-time
 * addresses.
 */
#include "loader.h"

#include "firmware/logic/files.h"
#include "image_check.h"

namespace emu {

namespace {

// Values come back in the order of the indices, which load relies on when it stores them by
// position. An unset hook makes any index unknown, but goes unnoticed when there are none.
template <typename Lookup>
std::vector<uint32_t> resolve(const std::vector<uint32_t>& indices, const Lookup& lookup,
                              const char* what) {
  std::vector<uint32_t> values;
  for (uint32_t index : indices) {
    std::optional<uint32_t> value = lookup ? lookup(index) : std::nullopt;
    if (!value) throw LoadError(std::string("unknown ") + what + " index " + hex(index));
    values.push_back(*value);
  }
  return values;
}

}  // namespace

ImageInfo inspect(std::span<const uint8_t> file) { return checkImage(file).info; }

LoadedImage load(std::span<const uint8_t> file, GuestMemory& memory, const LoaderHooks& hooks) {
  CheckedImage checked = checkImage(file);
  const ImageInfo& info = checked.info;

  std::vector<uint32_t> eventIndices;
  for (const PageEventEntry& entry : info.pageEvents)
    if (entry.handler != 0) eventIndices.push_back(entry.index);
  std::vector<uint32_t> constants = resolve(info.constants, hooks.constantValue, "named constant");
  std::vector<uint32_t> eventCodes = resolve(eventIndices, hooks.pageEventCode, "page event");

  uint32_t base = hooks.allocate ? hooks.allocate(info.size) : 0;
  if (base == 0) throw LoadError("no room for the image (" + std::to_string(info.size) + " bytes)");
  if (!memory.contains(base, info.size))
    throw LoadError("the image's block at " + hex(base) + " is not in guest memory");

  memory.write(base, checked.data.data(), checked.data.size());
  // The block may hold old contents, so the tail absent from the file is cleared: size 0x3000 with
  // 0x2800 file bytes zeroes 0x800.
  memory.fill(base + uint32_t(checked.data.size()), 0, info.size - checked.data.size());
  // Each listed word holds an image offset; with base 0x12000100, 0x40 becomes 0x12000140.
  for (uint32_t offset : checked.relocations)
    memory.write32(base + offset, memory.read32(base + offset) + base);
  // This has to follow the copy, which puts the stored indices into these slots.
  for (size_t i = 0; i < constants.size(); ++i)
    memory.write32(base + info.dynConst + 4 * uint32_t(i), constants[i]);
  // nextCode advances only on pairs with a handler, the same filter that built eventIndices,
  // keeping codes and pairs in step. Only a pair's first word is replaced.
  size_t nextCode = 0;
  for (size_t i = 0; i < info.pageEvents.size(); ++i)
    if (info.pageEvents[i].handler != 0)
      memory.write32(base + info.dynPage + 8 * uint32_t(i), eventCodes[nextCode++]);
  // The copied info shares ownership of symbolNames, so the symbols' name views outlive checked.
  return LoadedImage{base, info};
}

std::optional<uint32_t> LoadedImage::symbol(const std::string& name) const {
  for (const ImageSymbol& symbol : info.symbols)
    if (symbol.name == name) return base + symbol.offset + (symbol.thumb ? 1 : 0);
  return std::nullopt;
}

std::string LoadedImage::describe(uint32_t address) const {
  // Testing against base first keeps the subtraction from wrapping.
  if (address < base || address - base >= info.size) return "";
  uint32_t offset = address - base;
  const ImageSymbol* nearest = nullptr;
  for (const ImageSymbol& symbol : info.symbols) {
    if (symbol.offset > offset) break;  // sorted by offset
    // Among symbols at one offset, a function displaces a non-function; otherwise the first stays.
    // Symbol sizes aren't consulted, so with symbols at 0x100 and 0x180, offset 0x192 is the
    // second's name "+0x12", even past its end.
    if (!nearest || symbol.offset > nearest->offset || (symbol.function && !nearest->function))
      nearest = &symbol;
  }
  if (!nearest) return "";
  uint32_t distance = offset - nearest->offset;
  std::string name(nearest->name);
  return distance == 0 ? name : name + "+" + hex(distance);
}

std::vector<uint8_t> readFile(const std::string& path) {
  fw::WholeFile file = fw::readRegularFile(path, kMaxImageFileBytes);
  switch (file.problem) {
    case fw::WholeFile::kUnreadable: throw LoadError("cannot read " + path + ": " + file.why);
    case fw::WholeFile::kNotRegular: throw LoadError("cannot read " + path + ": not a regular file");
    case fw::WholeFile::kTooLarge:
      throw LoadError(path + " is larger than the phone's heap (" + std::to_string(file.size) + " bytes)");
    case fw::WholeFile::kRead: break;
  }
  return std::vector<uint8_t>(file.bytes.begin(), file.bytes.end());
}

}  // namespace emu

/*
 * Turns the raw bytes of an ELF file into a CheckedImage, or throws LoadError at the first rule
 * the file breaks. checkImage drives the work: it picks the loadable segment, wraps it in
 * ImageBytes, then passes that view to the relocation, table and service scans, which read the
 * image by offset with bounds checked. The segment must start at address 0, so addresses in the
 * dynamic entries and symbols serve directly as image offsets. The symbol table is read once and
 * feeds the DYN_ tables, the named symbols and the SWI scan.
 */
#include "image_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "elf_file.h"

namespace emu {

namespace {

// Dynamic tags and relocation types the checks look at.
constexpr int32_t kDtPltRelSize = 2;
constexpr int32_t kDtRela = 7;
constexpr int32_t kDtInit = 12;
constexpr int32_t kDtRel = 17;
constexpr int32_t kDtRelSize = 18;
constexpr int32_t kDtRelEntry = 19;
// The value stored under this tag is itself a tag, 17 or 7, and tells whether the kDtJmpRel table
// is in REL or RELA form.
constexpr int32_t kDtPltRel = 20;
constexpr int32_t kDtJmpRel = 23;
constexpr int32_t kDtInitArray = 25;
constexpr int32_t kDtPreinitArray = 32;
constexpr uint32_t kRelEntrySize = 8;
// The relocated word holds its own addend; the loader adds the load base to it.
constexpr uint32_t kArmRelative = 23;

const char* const kNoConstructors = "has .init_array (static constructors)";

// Being noreturn lets functions that return a value, such as dynamicEntries, end in a refusal.
[[noreturn]] void refuse(const std::string& why) { throw LoadError(why); }

// The loadable segment, read by image offset.
class ImageBytes {
 public:
  ImageBytes(const elf::File& file, const elf::Segment& segment)
      : data_(file.bytes(segment.offset, segment.fileSize, "the image runs")),
        size_(segment.memorySize) {}

  // Memory size of the segment, which may exceed data().size(), the part backed by the file.
  uint32_t size() const { return size_; }
  std::span<const uint8_t> data() const { return data_; }

  // Bytes that the file holds for [offset, offset + length) of the image.
  std::span<const uint8_t> bytes(uint32_t offset, uint64_t length, const std::string& what) const {
    // The first test keeps the subtraction from wrapping. With 0x100 bytes of data, a word at 0xFE
    // needs 4 bytes where 2 remain and is refused.
    if (offset > data_.size() || length > data_.size() - offset)
      refuse(what + " lies outside the image's file data");
    return data_.subspan(offset, size_t(length));
  }
  uint32_t word(uint32_t offset, const std::string& what) const {
    return elf::le32(bytes(offset, 4, what).data());
  }

 private:
  std::span<const uint8_t> data_;
  uint32_t size_;
};

const elf::Segment& loadSegment(const elf::File& file) {
  const elf::Segment* found = nullptr;
  size_t count = 0;
  for (const auto& segment : file.segments()) {
    if (segment.type != elf::kSegmentLoad) continue;
    found = &segment;
    ++count;
  }
  if (count == 0) refuse("no loadable segment");
  if (count > 1) refuse(std::to_string(count) + " loadable segments (need one)");
  if (found->address != 0) refuse("the image starts at " + hex(found->address) + " (need 0)");
  if (found->memorySize == 0) refuse("the image is empty");
  // The loader subtracts the file size from the image size to get its zero-fill length, so the
  // file part must not be the larger.
  if (found->fileSize > found->memorySize) refuse("the image's file data is larger than the image");
  return *found;
}

std::vector<elf::DynamicEntry> dynamicEntries(const elf::File& file) {
  for (const auto& segment : file.segments())
    if (segment.type == elf::kSegmentDynamic) return file.dynamic(segment);
  refuse("no dynamic segment");
}

// The first entry with the tag wins; later duplicates are ignored.
std::optional<uint32_t> tag(const std::vector<elf::DynamicEntry>& entries, int32_t wanted) {
  for (const auto& entry : entries)
    if (entry.tag == wanted) return entry.value;
  return std::nullopt;
}

// Looks in both places because either may be absent: a dynamic tag refuses the image by its mere
// presence, a section only when it has contents.
void checkNoConstructors(const elf::File& file, const std::vector<elf::DynamicEntry>& dynamic) {
  for (int32_t wanted : {kDtInit, kDtInitArray, kDtPreinitArray})
    if (tag(dynamic, wanted)) refuse(kNoConstructors);
  for (const auto& section : file.sections()) {
    bool constructors = section.type == elf::kSectionInitArray ||
                        section.type == elf::kSectionPreinitArray ||
                        section.name == ".init_array" || section.name == ".ctors";
    if (constructors && section.size > 0) refuse(kNoConstructors);
  }
}

// Checks n relocations of REL form; `where` names their table in the messages ("" for the
// dynamic segment's). Returns their image offsets.
std::vector<uint32_t> relativeTargets(std::span<const uint8_t> entries, uint32_t imageSize,
                                      const std::string& where, uint32_t firstIndex = 0) {
  std::vector<uint32_t> targets;
  for (size_t at = 0; at + kRelEntrySize <= entries.size(); at += kRelEntrySize) {
    uint32_t offset = elf::le32(entries.data() + at);
    // The low byte of the second word is the type; the symbol index in the upper 24 bits is
    // ignored.
    uint32_t type = elf::le32(entries.data() + at + 4) & 0xFF;
    // Earlier entries were all accepted and pushed, so the target count is also the index of this
    // entry.
    std::string which = "relocation " + std::to_string(firstIndex + targets.size()) + where;
    if (type != kArmRelative)
      refuse(which + " has unknown type " + std::to_string(type) + " (only R_ARM_RELATIVE)");
    // Widened to 64 bits because an offset of 0xFFFFFFFE plus 4 would wrap to 2 and pass.
    if (uint64_t(offset) + 4 > imageSize) refuse(which + " points outside the image (" + hex(offset) + ")");
    targets.push_back(offset);
  }
  return targets;
}

std::vector<uint32_t> dynamicRelocations(const std::vector<elf::DynamicEntry>& dynamic,
                                         const ImageBytes& image) {
  if (tag(dynamic, kDtRela)) refuse("has RELA relocations (only REL)");
  if (auto entry = tag(dynamic, kDtRelEntry); entry && *entry != kRelEntrySize)
    refuse("bad relocation entry size " + std::to_string(*entry));
  std::vector<uint32_t> targets;
  // Appends one table's targets. A missing address tag means no table, and a missing size tag
  // means an empty one.
  auto table = [&](int32_t addressTag, int32_t sizeTag) {
    auto address = tag(dynamic, addressTag);
    if (!address) return;
    uint32_t size = tag(dynamic, sizeTag).value_or(0);
    if (size % kRelEntrySize != 0) refuse("bad relocation table size " + std::to_string(size));
    // Passing the count so far keeps numbering continuous in messages: after 3 entries of the
    // first table, the second one starts at relocation 3.
    auto more = relativeTargets(image.bytes(*address, size, "the relocation table"), image.size(),
                                "", uint32_t(targets.size()));
    targets.insert(targets.end(), more.begin(), more.end());
  };
  table(kDtRel, kDtRelSize);
  // Must come before the table is read, since RELA entries would be misread as 8-byte ones. An
  // absent kDtPltRel counts as REL.
  if (tag(dynamic, kDtJmpRel) && tag(dynamic, kDtPltRel).value_or(kDtRel) != uint32_t(kDtRel))
    refuse("has RELA relocations (only REL)");
  table(kDtJmpRel, kDtPltRelSize);
  return targets;
}

// Validates only: the targets found here are dropped, and the loader applies just those from the
// dynamic segment. Sections are located by file offset, hence file.bytes instead of ImageBytes.
void checkRelocationSections(const elf::File& file, uint32_t imageSize) {
  for (const auto& section : file.sections()) {
    if (section.type == elf::kSectionRela && section.size > 0)
      refuse("section " + section.name + " has RELA relocations (only REL)");
    if (section.type != elf::kSectionRel) continue;
    // An entry size of 0 is accepted as unspecified.
    if (section.entrySize != 0 && section.entrySize != kRelEntrySize)
      refuse("bad relocation entry size in " + section.name);
    relativeTargets(file.bytes(section.offset, section.size, "section " + section.name + " runs"),
                    imageSize, " of " + section.name);
  }
}

struct SymbolTable {
  std::vector<elf::Symbol> symbols;
  std::span<const uint8_t> names;  // the string table their names lie in
};

// The outer loop runs over types, so a full symbol table is preferred wherever it stands and the
// dynamic one is the fallback. With neither, the result is empty and readTables refuses the file
// for its missing DYN_CONST.
SymbolTable symbolTable(const elf::File& file) {
  for (uint32_t type : {elf::kSectionSymbols, elf::kSectionDynamicSymbols})
    for (const auto& section : file.sections())
      if (section.type == type) {
        std::vector<elf::Symbol> symbols = file.symbols(section);
        const elf::Section& strings = file.sections()[section.link];
        return {std::move(symbols), file.bytes(strings.offset, strings.size, "string table runs")};
      }
  return {};
}

// Accepts "$a" and "$d.12" but not "$abc".
bool isMappingSymbol(std::string_view name) {
  return name.size() >= 2 && name[0] == '$' && (name.size() == 2 || name[2] == '.');
}

// Expects slots, slot count, pairs and pair count back to back up to the image's end. For example,
// 3 slots at 0x100 put DYN_CONST_DESC at 0x10C and DYN_PAGE at 0x110; 2 pairs then put
// DYN_PAGE_DESC at 0x120, and the image size must be 0x124.
void readTables(const std::vector<elf::Symbol>& symbols, const ImageBytes& image, ImageInfo& info) {
  auto at = [&](const char* name) {
    for (const auto& symbol : symbols)
      if (symbol.name == name && symbol.section != elf::kSectionUndefined) return symbol.value;
    refuse(std::string("missing table ") + name);
  };
  info.dynConst = at("DYN_CONST");
  info.dynConstDesc = at("DYN_CONST_DESC");
  info.dynPage = at("DYN_PAGE");
  info.dynPageDesc = at("DYN_PAGE_DESC");
  // Checked first, so the distances computed below cannot wrap.
  if (!(info.dynConst <= info.dynConstDesc && info.dynConstDesc < info.dynPage &&
        info.dynPage <= info.dynPageDesc))
    refuse("tables are out of order");
  if (uint64_t(info.dynPageDesc) + 4 != image.size()) refuse("tables are not last");
  if (info.dynPage != info.dynConstDesc + 4) refuse("DYN_PAGE does not follow DYN_CONST_DESC");

  uint32_t slots = image.word(info.dynConstDesc, "DYN_CONST_DESC");
  uint32_t slotBytes = info.dynConstDesc - info.dynConst;
  // The remainder is tested too, because 13 bytes divided by 4 would otherwise pass as 3 slots.
  if (slotBytes % 4 != 0 || slotBytes / 4 != slots)
    refuse("DYN_CONST_DESC counts " + std::to_string(slots) + " slots, DYN_CONST holds " +
           std::to_string(slotBytes / 4));
  // This is the image's last word, and reading it requires that the file data reach that far.
  uint32_t pairs = image.word(info.dynPageDesc, "DYN_PAGE_DESC");
  uint32_t pairBytes = info.dynPageDesc - info.dynPage;
  if (pairBytes % 8 != 0 || pairBytes / 8 != pairs)
    refuse("DYN_PAGE_DESC counts " + std::to_string(pairs) + " pairs, DYN_PAGE holds " +
           std::to_string(pairBytes / 8));

  for (uint32_t i = 0; i < slots; ++i)
    info.constants.push_back(image.word(info.dynConst + 4 * i, "DYN_CONST"));
  // Pairs with a null handler are kept as well, so an index in pageEvents is also the pair's
  // position in DYN_PAGE.
  for (uint32_t i = 0; i < pairs; ++i)
    info.pageEvents.push_back({image.word(info.dynPage + 8 * i, "DYN_PAGE"),
                               image.word(info.dynPage + 8 * i + 4, "DYN_PAGE")});
}

// The image's named symbols, their names viewed in one copy of the string table.
std::vector<ImageSymbol> imageSymbols(const SymbolTable& table, uint32_t imageSize, ImageInfo& info) {
  const auto& symbols = table.symbols;
  // The copy frees the names from the lifetime of the file's bytes, and shared ownership keeps the
  // views valid when ImageInfo is copied.
  auto names = std::make_shared<const std::string>(table.names.begin(), table.names.end());
  info.symbolNames = names;
  // Carries a name over by its distance from the start of the table, so the view passed in must
  // point into table.names.
  auto inCopy = [&](std::string_view name) {
    return std::string_view(names->data() + (reinterpret_cast<const uint8_t*>(name.data()) - table.names.data()),
                            name.size());
  };
  std::vector<ImageSymbol> result;
  for (const auto& symbol : symbols) {
    bool named = symbol.type == elf::kSymbolFunction || symbol.type == elf::kSymbolObject ||
                 symbol.type == elf::kSymbolNoType;
    if (!named || symbol.name.empty() || isMappingSymbol(symbol.name) ||
        symbol.section == elf::kSectionUndefined)
      continue;
    bool function = symbol.type == elf::kSymbolFunction;
    // Bit 0 marks Thumb only on functions: 0x1235 becomes offset 0x1234 with thumb set, while an
    // odd data address stays as it is.
    bool thumb = function && (symbol.value & 1);
    uint32_t offset = thumb ? symbol.value & ~1u : symbol.value;
    // A symbol exactly at the image's end is kept.
    if (offset > imageSize) continue;
    result.push_back({inCopy(symbol.name), offset, symbol.size, function, thumb});
  }
  // LoadedImage::describe stops at the first larger offset and so depends on this order; the name
  // settles ties.
  std::sort(result.begin(), result.end(), [](const ImageSymbol& a, const ImageSymbol& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.name < b.name;
  });
  return result;
}

// SWI numbers in the words of ARM functions, skipping what the mapping symbols mark as data
// (literal pools) or Thumb code.
std::vector<uint32_t> serviceNumbers(const std::vector<elf::Symbol>& symbols, const ImageBytes& image) {
  std::vector<std::pair<uint32_t, char>> mapping;
  for (const auto& symbol : symbols)
    if (isMappingSymbol(symbol.name) && symbol.section != elf::kSectionUndefined)
      mapping.emplace_back(symbol.value, symbol.name[1]);
  std::sort(mapping.begin(), mapping.end());
  auto isArmCode = [&](uint32_t offset) {
    // 127 sorts after any mapping letter, so the entry before the result is the last one at or
    // below the offset. With $a at 0 and $d at 0x20, word 0x1C is code and word 0x20 is data.
    // Offsets before the first mapping symbol count as ARM code.
    auto after = std::upper_bound(mapping.begin(), mapping.end(), std::make_pair(offset, char(127)));
    return after == mapping.begin() || std::prev(after)->second == 'a';
  };

  std::vector<uint32_t> numbers;
  std::span<const uint8_t> data = image.data();
  for (const auto& symbol : symbols) {
    // Thumb functions have bit 0 set, so the alignment test drops them.
    if (symbol.type != elf::kSymbolFunction || (symbol.value & 3) != 0) continue;
    // Clamped to the file data, so an oversized symbol cannot carry the scan past its end.
    uint64_t end = std::min<uint64_t>(uint64_t(symbol.value) + symbol.size, data.size());
    for (uint64_t at = symbol.value; at + 4 <= end; at += 4) {
      uint32_t word = elf::le32(data.data() + at);
      // Bits 24 to 27 all set mean SWI, unless the condition field is 0xF. 0xEF000103 passes and
      // yields 0x103.
      bool swi = (word & 0x0F000000) == 0x0F000000 && (word >> 28) != 0xF;
      if (swi && isArmCode(uint32_t(at))) numbers.push_back(word & 0xFFFFFF);
    }
  }
  // unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

CheckedImage checkImage(std::span<const uint8_t> bytes) {
  elf::File file(bytes);
  ImageBytes image(file, loadSegment(file));
  CheckedImage checked;
  // A view, not a copy: the bytes behind it must outlive the CheckedImage.
  checked.data = image.data();
  ImageInfo& info = checked.info;
  info.size = image.size();
  info.entry = file.entry();
  // The Thumb bit is masked for the comparison only; info.entry keeps it.
  if ((info.entry & ~1u) >= info.size) refuse("entry point " + hex(info.entry) + " lies outside the image");

  auto dynamic = dynamicEntries(file);
  checkNoConstructors(file, dynamic);
  checked.relocations = dynamicRelocations(dynamic, image);
  info.relocations = uint32_t(checked.relocations.size());
  checkRelocationSections(file, info.size);

  SymbolTable symbols = symbolTable(file);
  readTables(symbols.symbols, image, info);
  // Also sets info.symbolNames, which owns the text these symbols' names point into.
  info.symbols = imageSymbols(symbols, info.size, info);
  info.services = serviceNumbers(symbols.symbols, image);
  return checked;
}

}  // namespace emu

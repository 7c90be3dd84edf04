// A read-only view of an ELF32 little-endian file in which every offset and size has been checked
// against the file: the parts the module loader needs, or a LoadError that says what is wrong.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace emu::elf {

constexpr uint16_t kMachineArm = 40;
constexpr uint16_t kTypeShared = 3;

constexpr uint32_t kSegmentLoad = 1;
constexpr uint32_t kSegmentDynamic = 2;

constexpr uint32_t kSectionSymbols = 2;
constexpr uint32_t kSectionRela = 4;
constexpr uint32_t kSectionNoBits = 8;
constexpr uint32_t kSectionRel = 9;
constexpr uint32_t kSectionDynamicSymbols = 11;
constexpr uint32_t kSectionInitArray = 14;
constexpr uint32_t kSectionPreinitArray = 16;

constexpr uint8_t kSymbolNoType = 0;
constexpr uint8_t kSymbolObject = 1;
constexpr uint8_t kSymbolFunction = 2;
constexpr uint16_t kSectionUndefined = 0;

struct Segment {
  uint32_t type, offset, address, fileSize, memorySize;
};

struct Section {
  std::string name;
  uint32_t type, address, offset, size, link, entrySize;
};

struct Symbol {
  std::string_view name;  // in the file's string table
  uint32_t value, size;
  uint8_t type;
  uint16_t section;
};

struct DynamicEntry {
  int32_t tag;
  uint32_t value;
};

class File {
 public:
  // Checks the header (magic, class, byte order, machine, type) and the program and section
  // header tables, and that every section's bytes lie in the file.
  explicit File(std::span<const uint8_t> bytes);

  uint32_t entry() const { return entry_; }
  const std::vector<Segment>& segments() const { return segments_; }
  const std::vector<Section>& sections() const { return sections_; }

  // [offset, offset + size) of the file; else throws "truncated file: <what> past the end",
  // `what` naming the part with its verb ("section headers run", "section .text runs").
  std::span<const uint8_t> bytes(uint64_t offset, uint64_t size, const std::string& what) const;

  // Entries of a symbol table section, names from the string table it links to.
  std::vector<Symbol> symbols(const Section& table) const;
  // Entries of a dynamic segment, up to DT_NULL.
  std::vector<DynamicEntry> dynamic(const Segment& segment) const;

 private:
  std::string_view viewAt(const Section& table, uint32_t offset, const std::string& what) const;

  std::span<const uint8_t> file_;
  uint32_t entry_ = 0;
  std::vector<Segment> segments_;
  std::vector<Section> sections_;
};

uint32_t le32(const uint8_t* p);
uint16_t le16(const uint8_t* p);

}  // namespace emu::elf

/*
 * Parses a 32-bit little-endian ARM shared object from a byte span that it refers to but does not
 * copy. The constructor checks the identity bytes, then reads the segment table, the section table
 * and finally the section names; symbol and dynamic entries are parsed only on request. File
 * ranges are obtained through bytes(), which throws LoadError when one does not fit. The caller
 * must keep the underlying storage alive as long as the File and the symbol names taken from it.
 */
#include "elf_file.h"

#include <algorithm>
#include <cstring>

#include "loader.h"

namespace emu::elf {

namespace {

constexpr size_t kHeaderSize = 52;
// For segments, sections and symbols these are minimum sizes: the file may declare a larger
// stride, and the extra bytes of each entry are skipped.
constexpr size_t kSegmentEntrySize = 32;
constexpr size_t kSectionEntrySize = 40;
constexpr size_t kSymbolEntrySize = 16;
constexpr size_t kDynamicEntrySize = 8;
constexpr size_t kMaxNameBytes = 4096;  // section and symbol names

[[noreturn]] void refuse(const std::string& why) { throw LoadError(why); }

}  // namespace

// Needs four readable bytes but no alignment, and gives the same result on any host. The casts
// matter: a byte of 0x80 or more shifted left by 24 as a signed int would overflow.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

File::File(std::span<const uint8_t> file) : file_(file) {
  // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
  // escape.
  if (file.size() < 4 || std::memcmp(file.data(), "\x7F" "ELF", 4) != 0) refuse("not an ELF file");
  // Covers bytes 0 to 51, so the fixed-offset reads below, up to the halfword at 50, need no
  // checks of their own.
  const uint8_t* h = bytes(0, kHeaderSize, "ELF header runs").data();
  if (h[4] != 1) refuse("not a 32-bit ELF file (class " + std::to_string(h[4]) + ")");
  if (h[5] != 1) refuse("not a little-endian ELF file");
  uint16_t machine = le16(h + 18);
  if (machine != kMachineArm)
    refuse("wrong machine: " + std::to_string(machine) + " (need ARM, 40)");
  uint16_t type = le16(h + 16);
  if (type != kTypeShared) refuse("not a shared object (ELF type " + std::to_string(type) + ")");
  entry_ = le32(h + 24);

  uint32_t phoff = le32(h + 28), shoff = le32(h + 32);
  uint16_t phentsize = le16(h + 42), phnum = le16(h + 44);
  uint16_t shentsize = le16(h + 46), shnum = le16(h + 48), shstrndx = le16(h + 50);

  if (phnum > 0 && phentsize < kSegmentEntrySize)
    refuse("bad program header size " + std::to_string(phentsize));
  // One check of the whole table covers every entry read in the loop. The product is widened first
  // because two 16-bit values multiply as int, which 65535 * 65535 exceeds. An empty table still
  // needs an offset within the file.
  const uint8_t* ph = bytes(phoff, uint64_t(phnum) * phentsize, "program headers run").data();
  for (size_t i = 0; i < phnum; ++i) {
    const uint8_t* p = ph + i * phentsize;
    // The physical address at offset 12 is skipped. The segment's own file range is not checked
    // here but when bytes() is asked for it, as dynamic() does.
    segments_.push_back({le32(p), le32(p + 4), le32(p + 8), le32(p + 16), le32(p + 20)});
  }

  if (shnum > 0 && shentsize < kSectionEntrySize)
    refuse("bad section header size " + std::to_string(shentsize));
  const uint8_t* sh = bytes(shoff, uint64_t(shnum) * shentsize, "section headers run").data();
  // Names wait for a second pass, because the section that holds them can stand anywhere in the
  // table.
  std::vector<uint32_t> nameOffsets;
  for (size_t i = 0; i < shnum; ++i) {
    const uint8_t* s = sh + i * shentsize;
    sections_.push_back({"", le32(s + 4), le32(s + 12), le32(s + 16), le32(s + 20), le32(s + 24),
                         le32(s + 36)});
    nameOffsets.push_back(le32(s));
  }
  // Without sections there is no name table, and the index test below would refuse even index 0.
  if (shnum == 0) return;
  if (shstrndx >= shnum) refuse("bad section name table index " + std::to_string(shstrndx));
  const Section names = sections_[shstrndx];
  for (size_t i = 0; i < shnum; ++i) {
    Section& section = sections_[i];
    section.name = viewAt(names, nameOffsets[i], "the name of section " + std::to_string(i));
    // A no-bits section such as .bss takes no room in the file, so its size may well exceed it.
    if (section.type != kSectionNoBits)
      bytes(section.offset, section.size, "section " + section.name + " runs");
  }
}

std::span<const uint8_t> File::bytes(uint64_t offset, uint64_t size,
                                     const std::string& what) const {
  // Comparing with the remainder avoids a sum that could wrap. In a 100-byte file, offset 90 with
  // size 20 fails as 20 > 10, while offset 100 with size 0 gives an empty span.
  if (offset > file_.size() || size > file_.size() - offset)
    refuse("truncated file: " + what + " past the end");
  return file_.subspan(size_t(offset), size_t(size));
}

std::string_view File::viewAt(const Section& table, uint32_t offset, const std::string& what) const {
  if (table.type == kSectionNoBits || offset >= table.size)
    refuse(what + " lies outside its string table");
  std::span<const uint8_t> text =
      bytes(table.offset, table.size, "string table " + table.name + " runs").subspan(offset);
  // Searches one byte beyond the limit, so a name of exactly 4096 bytes still finds its terminator
  // at index 4096.
  const void* end = std::memchr(text.data(), 0, std::min<size_t>(text.size(), kMaxNameBytes + 1));
  if (!end && text.size() > kMaxNameBytes) refuse(what + " is longer than " + std::to_string(kMaxNameBytes) + " bytes");
  if (!end) refuse(what + " has no terminator");
  return std::string_view(reinterpret_cast<const char*>(text.data()),
                          static_cast<const uint8_t*>(end) - text.data());
}

std::vector<Symbol> File::symbols(const Section& table) const {
  if (table.link >= sections_.size()) refuse("symbol table " + table.name + " has no string table");
  const Section& strings = sections_[table.link];
  // An entry size of 0 means the standard 16 bytes.
  size_t entrySize = table.entrySize ? table.entrySize : kSymbolEntrySize;
  if (entrySize < kSymbolEntrySize) refuse("bad symbol size in " + table.name);
  std::span<const uint8_t> entries = bytes(table.offset, table.size, table.name + " runs");
  std::vector<Symbol> symbols;
  // A partial entry at the end is ignored: 40 bytes at stride 16 yield two symbols. Entry 0 is
  // kept, so positions in the result equal the symbol indices that relocations use.
  for (size_t at = 0; at + kSymbolEntrySize <= entries.size(); at += entrySize) {
    const uint8_t* s = entries.data() + at;
    std::string_view name = viewAt(strings, le32(s), "a name in " + table.name);
    // The low four bits of byte 12 are the type and the high four the binding, which is dropped:
    // 0x12 gives 2, a function.
    symbols.push_back({name, le32(s + 4), le32(s + 8), uint8_t(s[12] & 0xF), le16(s + 14)});
  }
  return symbols;
}

std::vector<DynamicEntry> File::dynamic(const Segment& segment) const {
  std::span<const uint8_t> entries = bytes(segment.offset, segment.fileSize, "dynamic segment runs");
  std::vector<DynamicEntry> result;
  for (size_t at = 0; at + kDynamicEntrySize <= entries.size(); at += kDynamicEntrySize) {
    DynamicEntry entry{int32_t(le32(entries.data() + at)), le32(entries.data() + at + 4)};
    // The terminator is not returned. A segment without one simply ends after its last whole
    // entry.
    if (entry.tag == 0) break;
    result.push_back(entry);
  }
  return result;
}

}  // namespace emu::elf

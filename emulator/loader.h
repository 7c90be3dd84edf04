// Module images: the checks that refuse a bad file with one line that says why, and loading into
// a heap block with relocations, named constants and page event codes applied.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "guest_memory.h"

namespace emu {

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ImageSymbol {
  std::string_view name;  // in ImageInfo::symbolNames
  uint32_t offset;  // from ELF_BEGIN; Thumb functions without bit 0
  uint32_t size;
  bool function;
  bool thumb;  // a function in Thumb code
};

struct PageEventEntry {
  uint32_t index;    // stored index (0x3E5, ...) or, for the end pair, its word
  uint32_t handler;  // offset of the handler (Thumb bit kept), 0 for the end pair
};

// What an image holds, from its file alone.
struct ImageInfo {
  uint32_t size = 0;          // bytes of the loaded image (memory size of its segment)
  uint32_t entry = 0;         // offset of main, Thumb bit kept
  uint32_t relocations = 0;   // R_ARM_RELATIVE entries
  uint32_t dynConst = 0, dynConstDesc = 0, dynPage = 0, dynPageDesc = 0;  // table offsets
  std::vector<uint32_t> constants;           // DYN_CONST slots: the named constants' indices
  std::vector<PageEventEntry> pageEvents;    // DYN_PAGE pairs, end pair included
  // Numbers of the SWIs in its ARM code, sorted, each once: services it calls (0x103), then
  // address queries it makes (0x8000 | N).
  std::vector<uint32_t> services;
  std::vector<ImageSymbol> symbols;          // from the symbol table, by offset
  std::shared_ptr<const std::string> symbolNames;  // the symbol table's names, held once
};

// Checks a file: ELF32, little-endian, EM_ARM, shared object, one loadable image starting at 0,
// only R_ARM_RELATIVE relocations (those of the dynamic segment and of every relocation
// section), the four tables present, in order, adjacent, consistent with their counts and last,
// no static constructors. Throws LoadError with one line that says why a file is refused.
ImageInfo inspect(std::span<const uint8_t> file);

struct LoaderHooks {
  std::function<uint32_t(uint32_t size)> allocate;  // a heap block; 0 when there is no room
  std::function<std::optional<uint32_t>(uint32_t index)> constantValue;
  std::function<std::optional<uint32_t>(uint32_t index)> pageEventCode;
};

struct LoadedImage {
  uint32_t base = 0;  // ELF_BEGIN at run time
  ImageInfo info;
  uint32_t entryAddress() const { return base + info.entry; }
  // Run-time address; bit 0 set for a Thumb function, so it can be called as it is.
  std::optional<uint32_t> symbol(const std::string& name) const;
  // Nearest symbol at or below an address of the image, as "name+0x12" ("name" when exact);
  // empty for an address outside the image.
  std::string describe(uint32_t address) const;
};

// Loads a checked image: allocates its block, copies, zero-fills, relocates, then fills the
// DYN_CONST slots and the page events' codes (every pair but the end pair, whose handler is
// null). An unknown constant or event index is refused before the block is allocated, so a
// refused image leaves nothing behind.
LoadedImage load(std::span<const uint8_t> file, GuestMemory& memory, const LoaderHooks& hooks);

// A module image's file: only a regular file of at most kMaxImageFileBytes (an image larger than
// the phone's heap cannot load). Throws LoadError when it is unreadable or refused.
constexpr uint64_t kMaxImageFileBytes = 4 << 20;
std::vector<uint8_t> readFile(const std::string& path);

}  // namespace emu

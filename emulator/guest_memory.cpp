/*
 * Guest addresses are resolved here to host pointers inside page-aligned, mmap-backed regions.
 * Reads go through view and writes through writableView; both ask find for a single region holding
 * the whole range and throw GuestAccessError when there is none. writableView is also where a
 * write is reported to the watch hook and merged into the pending code range, which takeCodeWrites
 * hands over and resets. Lookups share a two-entry cache that even const calls update.
 */
#include "guest_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace emu {

namespace {

constexpr uint32_t kPageSize = 0x1000;

std::string describeUnmapped(uint32_t address, uint32_t length) {
  char text[80];
  std::snprintf(text, sizeof text, "address 0x%08X (%u byte%s) is not mapped", address, length,
                length == 1 ? "" : "s");
  return text;
}

// The sum is 64-bit, so a range near the top of the address space can't wrap and pass. A zero
// length also passes at the address just past the region: base 0x1000, size 0x1000, address 0x2000
// gives 0x1000 + 0 <= 0x1000.
bool holds(const Region& region, uint32_t address, uint64_t length) {
  return address >= region.base && uint64_t(address - region.base) + length <= region.size;
}

// The error carries a 32-bit length, so a longer request is reported as UINT32_MAX rather than
// truncated to a small number.
uint32_t clampLength(size_t length) {
  return length > UINT32_MAX ? UINT32_MAX : uint32_t(length);
}

}  // namespace

GuestAccessError::GuestAccessError(uint32_t address, uint32_t length)
    : std::runtime_error(describeUnmapped(address, length)), address(address), length(length) {}

ZeroedBytes::ZeroedBytes(size_t size) : size_(size) {
  // mmap refuses a zero length, so an empty object keeps a null pointer, which the destructor
  // skips.
  if (size == 0) return;
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(pages);
}

// Emptying the source matters: map builds a temporary Region and moves it to the heap, and the
// temporary's destructor would otherwise unmap the pages still in use.
ZeroedBytes::ZeroedBytes(ZeroedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroedBytes::~ZeroedBytes() {
  if (data_) ::munmap(data_, size_);
}

Region& GuestMemory::map(uint32_t base, uint32_t size, int perms, std::string name) {
  if (size == 0 || base % kPageSize != 0 || size % kPageSize != 0)
    throw std::invalid_argument("region " + name + " is not page-aligned");
  // A region may end exactly at 4 GiB: 0xFFFFF000 + 0x1000 equals the limit, which only 64-bit
  // arithmetic can represent.
  if (uint64_t(base) + size > (uint64_t(1) << 32))
    throw std::invalid_argument("region " + name + " runs past the end of the address space");
  for (const auto& region : regions_) {
    // Ranges are half-open, so regions that merely touch are accepted.
    bool apart = uint64_t(base) + size <= region->base || uint64_t(region->base) + region->size <= base;
    if (!apart) throw std::invalid_argument("region " + name + " overlaps " + region->name);
  }
  // Each Region has its own heap allocation, so growing the vector leaves returned references and
  // the cached last_ and prior_ pointers valid.
  regions_.push_back(std::make_unique<Region>(Region{base, size, perms, std::move(name), ZeroedBytes(size)}));
  return *regions_.back();
}

// The range must fit in one region; one that crosses into an adjacent region is not found. A hit
// on prior_ swaps the two entries, so accesses alternating between two regions never reach the
// scan.
Region* GuestMemory::find(uint32_t address, uint64_t length) const {
  if (last_ && holds(*last_, address, length)) return last_;
  if (prior_ && holds(*prior_, address, length)) {
    std::swap(last_, prior_);
    return last_;
  }
  for (const auto& region : regions_) {
    if (holds(*region, address, length)) {
      prior_ = std::exchange(last_, region.get());
      return last_;
    }
  }
  return nullptr;
}

// The lookup comes first, so a failed access is neither reported nor recorded. The hook runs
// before the caller has stored anything and therefore still sees the old bytes.
uint8_t* GuestMemory::writableView(uint32_t address, uint64_t length) {
  Region* region = find(address, length);
  if (!region) throw GuestAccessError(address, clampLength(length));
  if (!watchedWrites_.empty()) noteWatchedWrite(address, length);
  if ((region->perms & kExec) && length > 0) {
    if (codeWrites_.empty()) {
      codeWrites_ = {address, uint64_t(address) + length};
    } else {
      // One span covers all pending writes, including untouched bytes between them: writes to
      // [0x1000, 0x1004) and [0x3000, 0x3002) become [0x1000, 0x3002).
      codeWrites_.begin = std::min(codeWrites_.begin, address);
      codeWrites_.end = std::max(codeWrites_.end, uint64_t(address) + length);
    }
  }
  return region->bytes.data() + (address - region->base);
}

void GuestMemory::noteWatchedWrite(uint32_t address, uint64_t length) const {
  // Half-open overlap test: a 4-byte write at 0xFE touches a watch on [0x100, 0x104), since 0xFE <
  // 0x104 and 0x102 > 0x100. The hook is called once per write, however many watches it touches.
  for (const Watched& watched : watchedWrites_)
    if (writeWatch_ && length > 0 && address < uint64_t(watched.address) + watched.length &&
        uint64_t(address) + length > watched.address) {
      writeWatch_(address, length);
      return;
    }
}

void GuestMemory::setWriteWatch(WriteWatch hook) { writeWatch_ = std::move(hook); }

// A zero length is treated as one byte both when adding and when removing, so the pair still
// matches. Removal needs the exact address and length and drops one entry; a range added twice
// must be removed twice.
void GuestMemory::watchWrites(uint32_t address, uint32_t length, bool on) {
  if (on) {
    watchedWrites_.push_back({address, std::max<uint32_t>(length, 1)});
    return;
  }
  auto it = std::find_if(watchedWrites_.begin(), watchedWrites_.end(), [&](const Watched& w) {
    return w.address == address && w.length == std::max<uint32_t>(length, 1);
  });
  if (it != watchedWrites_.end()) watchedWrites_.erase(it);
}

void GuestMemory::clearWriteWatches() { watchedWrites_.clear(); }

GuestMemory::Range GuestMemory::takeCodeWrites() { return std::exchange(codeWrites_, Range{}); }

bool GuestMemory::contains(uint32_t address, uint32_t length) const {
  return find(address, length) != nullptr;
}

const Region* GuestMemory::regionAt(uint32_t address) const { return find(address, 1); }

// Overload choice follows constness: on a non-const GuestMemory even a call meant for reading
// lands here and counts as a write. The write is noted when the pointer is obtained, so stores
// through a kept pointer after takeCodeWrites go unrecorded.
uint8_t* GuestMemory::span(uint32_t address, uint32_t length) { return writableView(address, length); }

const uint8_t* GuestMemory::view(uint32_t address, uint64_t length) const {
  const Region* region = find(address, length);
  if (!region) throw GuestAccessError(address, clampLength(length));
  return region->bytes.data() + (address - region->base);
}

const uint8_t* GuestMemory::span(uint32_t address, uint32_t length) const {
  return view(address, length);
}

uint8_t GuestMemory::read8(uint32_t address) const { return *span(address, 1); }

uint16_t GuestMemory::read16(uint32_t address) const {
  const uint8_t* p = span(address, 2);
  return uint16_t(p[0] | p[1] << 8);
}

uint32_t GuestMemory::read32(uint32_t address) const {
  const uint8_t* p = span(address, 4);
  // Assembled bytewise, so neither alignment nor host byte order matters: FE DE FF E7 reads as
  // 0xE7FFDEFE. The casts keep the shift by 24 out of a signed int's sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void GuestMemory::write8(uint32_t address, uint8_t value) { *span(address, 1) = value; }

void GuestMemory::write16(uint32_t address, uint16_t value) {
  uint8_t* p = span(address, 2);
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

void GuestMemory::write32(uint32_t address, uint32_t value) {
  uint8_t* p = span(address, 4);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

void GuestMemory::read(uint32_t address, void* out, size_t length) const {
  // Returns before the lookup, so an empty copy succeeds even at an unmapped address.
  if (length == 0) return;
  std::memcpy(out, view(address, length), length);
}

void GuestMemory::write(uint32_t address, const void* in, size_t length) {
  if (length == 0) return;
  std::memcpy(writableView(address, length), in, length);
}

void GuestMemory::fill(uint32_t address, uint8_t value, size_t length) {
  if (length == 0) return;
  std::memset(writableView(address, length), value, length);
}

// Reads a region's stretch of units at a time: a text may run on into an adjacent region, but a
// unit may not straddle two.
template <typename Unit>
std::basic_string<Unit> GuestMemory::readText(uint32_t address, size_t max) const {
  std::basic_string<Unit> text;
  // Kept in 64 bits so that a text running off the top of the address space throws instead of
  // continuing at address 0.
  uint64_t at = address;
  while (text.size() < max) {
    const Region* region = at <= UINT32_MAX ? find(uint32_t(at), sizeof(Unit)) : nullptr;
    if (!region) throw GuestAccessError(uint32_t(at), sizeof(Unit));
    // find has guaranteed room for at least one unit, so every pass advances. With 3 bytes left
    // and 2-byte units, one unit is taken; the next lookup then fails on the odd byte and throws.
    uint64_t available = (uint64_t(region->base) + region->size - at) / sizeof(Unit);
    size_t count = size_t(std::min<uint64_t>(available, max - text.size()));
    const uint8_t* bytes = region->bytes.data() + (at - region->base);
    if constexpr (sizeof(Unit) == 1) {  // bytes: the end found at once, the text taken whole
      const void* end = std::memchr(bytes, 0, count);
      const size_t length = end ? size_t(static_cast<const uint8_t*>(end) - bytes) : count;
      text.append(reinterpret_cast<const char*>(bytes), length);
      if (end) return text;
      at += count;
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      Unit unit = sizeof(Unit) == 1 ? Unit(bytes[i]) : Unit(bytes[2 * i] | bytes[2 * i + 1] << 8);
      if (unit == 0) return text;
      text.push_back(unit);
    }
    at += uint64_t(count) * sizeof(Unit);
  }
  return text;
}

std::string GuestMemory::readString8(uint32_t address, size_t max) const {
  return readText<char>(address, max);
}

std::u16string GuestMemory::readString16(uint32_t address, size_t max) const {
  return readText<char16_t>(address, max);
}

void GuestMemory::writeString8(uint32_t address, const std::string& text) {
  // Text and terminator are claimed together, so a string that doesn't fit throws before any byte
  // changes.
  uint8_t* p = writableView(address, text.size() + 1);
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
}

void GuestMemory::writeString16(uint32_t address, const std::u16string& text) {
  uint8_t* p = writableView(address, 2 * (uint64_t(text.size()) + 1));
  // The bound is inclusive: the extra pass writes the terminator.
  for (size_t i = 0; i <= text.size(); ++i) {
    char16_t unit = i < text.size() ? text[i] : u'\0';
    p[2 * i] = uint8_t(unit);
    p[2 * i + 1] = uint8_t(unit >> 8);
  }
}

}  // namespace emu

// Guest memory: host-backed regions mapped into the CPU, and the one bounds-checked,
// little-endian accessor through which host code reads and writes guest memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace emu {

// A guest address that does not lie in mapped memory (or a range that runs out of it).
struct GuestAccessError : std::runtime_error {
  GuestAccessError(uint32_t address, uint32_t length);
  uint32_t address;
  uint32_t length;
};

enum Perm : int { kRead = 1, kWrite = 2, kExec = 4, kAll = 7 };

// Zero-filled host memory that the system provides a page at a time as it is first touched, so
// the pages of a region that the phone never uses cost no resident memory.
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  explicit ZeroedBytes(size_t size);  // std::bad_alloc when the system has no room
  ZeroedBytes(ZeroedBytes&& other) noexcept;
  ZeroedBytes& operator=(ZeroedBytes&&) = delete;
  ~ZeroedBytes();

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct Region {
  uint32_t base;
  uint32_t size;
  int perms;
  std::string name;
  ZeroedBytes bytes;  // host storage; stays put for the region's life
};

class GuestMemory {
 public:
  GuestMemory() = default;
  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

  // Adds a zero-filled region (base and size page-aligned). Regions never move or go away.
  Region& map(uint32_t base, uint32_t size, int perms, std::string name);
  const std::vector<std::unique_ptr<Region>>& regions() const { return regions_; }

  bool contains(uint32_t address, uint32_t length) const;
  const Region* regionAt(uint32_t address) const;

  // Host view of [address, address + length); throws GuestAccessError when not all mapped.
  // The writable view counts as a write of the whole range.
  uint8_t* span(uint32_t address, uint32_t length);
  const uint8_t* span(uint32_t address, uint32_t length) const;

  uint8_t read8(uint32_t address) const;
  uint16_t read16(uint32_t address) const;
  uint32_t read32(uint32_t address) const;
  void write8(uint32_t address, uint8_t value);
  void write16(uint32_t address, uint16_t value);
  void write32(uint32_t address, uint32_t value);
  void read(uint32_t address, void* out, size_t length) const;
  void write(uint32_t address, const void* in, size_t length);
  void fill(uint32_t address, uint8_t value, size_t length);

  // Zero-terminated texts; reading stops at the terminator or after max units.
  std::string readString8(uint32_t address, size_t max = 0x10000) const;
  std::u16string readString16(uint32_t address, size_t max = 0x10000) const;
  // Writes the units and a terminator.
  void writeString8(uint32_t address, const std::string& text);
  void writeString16(uint32_t address, const std::u16string& text);

  // Host writes into executable regions since the last take, as one span [begin, end). The CPU
  // drops the code it translated from there before the guest runs again.
  struct Range {
    uint32_t begin = 0;
    uint64_t end = 0;
    bool empty() const { return begin >= end; }
  };
  Range takeCodeWrites();

  // Host writes (a service's, on the guest's behalf) that touch a watched range go to the hook,
  // with the range written. While nothing is watched no write is looked at.
  using WriteWatch = std::function<void(uint32_t address, uint64_t length)>;
  void setWriteWatch(WriteWatch hook);
  void watchWrites(uint32_t address, uint32_t length, bool on);  // one range more, or one less
  void clearWriteWatches();

 private:
  Region* find(uint32_t address, uint64_t length) const;
  const uint8_t* view(uint32_t address, uint64_t length) const;
  uint8_t* writableView(uint32_t address, uint64_t length);  // notes writes to executable regions
  template <typename Unit>
  std::basic_string<Unit> readText(uint32_t address, size_t max) const;

  std::vector<std::unique_ptr<Region>> regions_;
  // Lookup cache: the region found last and the one before it (a service's accesses often
  // alternate between two, the stack and the heap).
  mutable Region* last_ = nullptr;
  mutable Region* prior_ = nullptr;
  Range codeWrites_;
  struct Watched {
    uint32_t address, length;
  };
  std::vector<Watched> watchedWrites_;
  WriteWatch writeWatch_;
  void noteWatchedWrite(uint32_t address, uint64_t length) const;
};

}  // namespace emu

// The phone's state as plain bytes: what a saved phone is written with and read back from.
// Little-endian words, counted lists and texts, and tagged sections that know their length, so
// a reader finds a cut or a mix-up at the part it happened in. Reading never trusts a count: a
// list longer than the bytes left, a section that ends early or late, and a value out of its
// range throw StateError, which names the section.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct StateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class StateWriter {
 public:
  void u8(uint8_t value) { bytes_.push_back(value); }
  void u16(uint16_t value) { put(value, 2); }
  void u32(uint32_t value) { put(value, 4); }
  void u64(uint64_t value) { put(value, 8); }
  void i32(int32_t value) { u32(uint32_t(value)); }
  void i64(int64_t value) { u64(uint64_t(value)); }
  void boolean(bool value) { u8(value ? 1 : 0); }
  void text(std::string_view value);
  void units(std::u16string_view value);
  void bytes(std::span<const uint8_t> value);
  void words(std::span<const uint32_t> value);  // a counted list of 32-bit words
  void count(size_t n) { u32(uint32_t(n)); }

  // A section: a four-letter tag and the length of what follows, filled in at end().
  void begin(std::string_view tag);
  void end();

  const std::vector<uint8_t>& data() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  void put(uint64_t value, int size);
  std::vector<uint8_t> bytes_;
  std::vector<size_t> open_;  // where each open section's length word is
};

class StateReader {
 public:
  explicit StateReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t u8() { return uint8_t(get(1)); }
  uint16_t u16() { return uint16_t(get(2)); }
  uint32_t u32() { return uint32_t(get(4)); }
  uint64_t u64() { return get(8); }
  int32_t i32() { return int32_t(u32()); }
  int64_t i64() { return int64_t(u64()); }
  bool boolean();
  std::string text();
  std::u16string units();
  std::vector<uint8_t> bytes();
  std::vector<uint32_t> words();
  // A list's length, checked against what is left: each element takes at least minBytes.
  size_t count(size_t minBytes = 1);
  // A number that must lie in [low, high].
  uint32_t within(uint32_t low, uint32_t high, const char* what);

  void begin(std::string_view tag);
  void end();  // the section must be read to its last byte
  bool atEnd() const { return at_ == bytes_.size(); }
  size_t left() const { return limit() - at_; }

  [[noreturn]] void fail(const std::string& why) const;

 private:
  uint64_t get(int size);
  size_t limit() const { return sections_.empty() ? bytes_.size() : sections_.back().end; }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  struct Open { std::string tag; size_t end; };
  std::vector<Open> sections_;
};

}  // namespace fw

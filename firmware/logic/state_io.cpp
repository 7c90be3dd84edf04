/*
 * Turns values into little-endian bytes and back; the reader must make the same calls in the same
 * order as the writer. The writer's begin reserves a length word and stacks its offset, so
 * sections nest and end fills in the innermost one. The reader's begin stacks the offset where the
 * section stops, which bounds the reads inside it until end; a failed check throws with the path
 * of open sections.
 */
#include "firmware/logic/state_io.h"

namespace fw {

void StateWriter::put(uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes_.push_back(uint8_t(value >> (8 * i)));
}

void StateWriter::text(std::string_view value) {
  count(value.size());
  bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void StateWriter::units(std::u16string_view value) {
  count(value.size());
  for (char16_t unit : value) u16(unit);
}

void StateWriter::bytes(std::span<const uint8_t> value) {
  count(value.size());
  bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void StateWriter::words(std::span<const uint32_t> value) {
  count(value.size());
  size_t at = bytes_.size();
  bytes_.resize(at + 4 * value.size());
  for (uint32_t word : value) {
    for (int i = 0; i < 4; ++i) bytes_[at++] = uint8_t(word >> (8 * i));
  }
}

void StateWriter::begin(std::string_view tag) {
  for (size_t i = 0; i < 4; ++i) u8(i < tag.size() ? uint8_t(tag[i]) : ' ');
  open_.push_back(bytes_.size());
  u64(0);
}

void StateWriter::end() {
  size_t at = open_.back();
  open_.pop_back();
  // The length leaves out its own 8 bytes: a first section holding one u32 has at = 4 and 16 bytes
  // in all, so 16 - 4 - 8 = 4.
  uint64_t length = bytes_.size() - at - 8;
  for (int i = 0; i < 8; ++i) bytes_[at + size_t(i)] = uint8_t(length >> (8 * i));
}

void StateReader::fail(const std::string& why) const {
  std::string where;
  for (const Open& open : sections_) where += (where.empty() ? "" : "/") + open.tag;
  throw StateError(where.empty() ? why : why + " (in " + where + ")");
}

uint64_t StateReader::get(int size) {
  // left() stops at the innermost open section, so a read cannot run into the next one.
  if (left() < size_t(size)) fail("the file ends early");
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= uint64_t(bytes_[at_ + size_t(i)]) << (8 * i);
  at_ += size_t(size);
  return value;
}

bool StateReader::boolean() {
  uint8_t value = u8();
  if (value > 1) fail("a yes/no value is out of range: " + std::to_string(value));
  return value == 1;
}

size_t StateReader::count(size_t minBytes) {
  uint32_t n = u32();
  // Dividing avoids the overflow that n * minBytes could have: with 10 bytes left and minBytes 4,
  // n may be at most 2. A minBytes of 0 skips the check.
  if (minBytes && n > left() / minBytes) fail("a list is longer than the file");
  return n;
}

uint32_t StateReader::within(uint32_t low, uint32_t high, const char* what) {
  uint32_t value = u32();
  if (value < low || value > high) fail(std::string(what) + " is out of range: " + std::to_string(value));
  return value;
}

std::string StateReader::text() {
  size_t n = count();
  std::string value(reinterpret_cast<const char*>(bytes_.data() + at_), n);
  at_ += n;
  return value;
}

std::u16string StateReader::units() {
  size_t n = count(2);
  std::u16string value;
  value.reserve(n);
  for (size_t i = 0; i < n; ++i) value.push_back(char16_t(u16()));
  return value;
}

std::vector<uint8_t> StateReader::bytes() {
  size_t n = count();
  std::vector<uint8_t> value(bytes_.begin() + ptrdiff_t(at_), bytes_.begin() + ptrdiff_t(at_ + n));
  at_ += n;
  return value;
}

std::vector<uint32_t> StateReader::words() {
  std::vector<uint32_t> value(count(4));
  for (uint32_t& word : value) {
    const uint8_t* at = bytes_.data() + at_;
    // count(4) has already proved that these bytes exist, so the loop needs no check per word.
    word = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    at_ += 4;
  }
  return value;
}

void StateReader::begin(std::string_view tag) {
  std::string found;
  for (int i = 0; i < 4; ++i) found.push_back(char(u8()));
  while (!found.empty() && found.back() == ' ') found.pop_back();
  if (found != tag) fail("expected the part \"" + std::string(tag) + "\", found \"" + found + "\"");
  uint64_t length = u64();
  // Checked before the end offset is computed, so the sum cannot wrap and a nested section cannot
  // outlast its parent.
  if (length > left()) fail("the part \"" + found + "\" is cut short");
  sections_.push_back({found, at_ + size_t(length)});
}

void StateReader::end() {
  // Reads cannot pass the section's end, so a mismatch means unread bytes remain.
  if (at_ != sections_.back().end) fail("the part holds more than this phone reads");
  sections_.pop_back();
}

}  // namespace fw

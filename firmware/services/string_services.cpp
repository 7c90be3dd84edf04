// 8-bit and 16-bit strings, formatting and the settings lookup.
#include <cstdint>

#include "firmware/logic/format.h"
#include "firmware/logic/ini.h"
#include "firmware/services/service_signatures.h"

namespace fw::services {
namespace {

// printf values from the guest: the arguments after the fixed ones.
class GuestFormatArgs : public FormatArgs {
 public:
  GuestFormatArgs(ServiceCall& call, arg::Values values) : call_(call), next_(values.first) {}
  uint32_t next() override { return call_.word(next_++); }
  // Doubleword values sit in an even argument slot (register pair or aligned stack slot).
  uint64_t next64() override {
    next_ += next_ & 1;
    return FormatArgs::next64();
  }
  std::string string8(uint32_t address, size_t max) override {
    std::string text = call_.memory().readString8(address, max);
    call_.charge(text.size());
    return text;
  }
  std::u16string string16(uint32_t address, size_t max) override {
    std::u16string text = call_.memory().readString16(address, max);
    call_.charge(text.size());
    return text;
  }

 private:
  ServiceCall& call_;
  unsigned next_;
};

// A heap-allocated 8-bit copy of text for the caller.
uint32_t newString8(ServiceCall& c, const std::string& text) {
  uint32_t block = c.phone.heap().allocate(uint32_t(text.size() + 1), c.caller);
  if (block) c.memory().writeString8(block, text);
  return block;
}

}  // namespace

uint32_t StrCompare(ServiceCall&, arg::Text8 a, arg::Text8 b) {
  int cmp = a.read().compare(b.read());
  return uint32_t(cmp < 0 ? -1 : cmp > 0 ? 1 : 0);
}

uint32_t StrLength(ServiceCall&, arg::Text8 text) { return uint32_t(text.read().size()); }

uint32_t WideLength(ServiceCall&, arg::Text16 text) { return uint32_t(text.read().size()); }

uint32_t WideCompare(ServiceCall&, arg::Text16 a, arg::Text16 b) { return a.read() != b.read(); }

uint32_t WideCopy(ServiceCall&, arg::Buffer out, arg::Text16 text) {
  out.writeString16(text.read());
  return out.address();
}

uint32_t WideAppend(ServiceCall& c, arg::Buffer out, arg::Text16 text) {
  std::u16string joined = c.memory().readString16(out.nonNull(), arg::kTextMax) + text.read();
  out.writeString16(joined);
  return out.address();
}

uint32_t CharToWide(ServiceCall&, arg::Buffer out, arg::Text8 text) {
  std::string bytes = text.read();
  out.writeString16(std::u16string(bytes.begin(), bytes.end()));
  return out.address();
}

uint32_t WideToChar(ServiceCall&, arg::Buffer out, arg::Text16 text, int32_t count) {
  std::u16string units = text.read(uint32_t(count));
  std::string bytes;
  for (char16_t u : units) bytes.push_back(char(u & 0xFF));
  out.writeString8(bytes);
  return out.address();
}

// The text is cut to the room the buffer has, terminator included.
uint32_t FormatString(ServiceCall& c, arg::Buffer out, arg::Text8 format, arg::Values values) {
  out.nonNull();
  GuestFormatArgs guest(c, values);
  std::string text = format8(format.read(), guest);
  if (text.size() >= out.room()) text.resize(out.room() - 1);
  out.writeString8(text);
  return uint32_t(text.size());
}

// The capacity counts units without the terminator, which is always written.
uint32_t FormatWideString(ServiceCall& c, arg::Buffer out, int32_t capacity, arg::Text16 format,
                          arg::Values values) {
  out.nonNull();
  GuestFormatArgs guest(c, values);
  std::u16string text = formatWide(format.read(), guest);
  size_t units = out.room() / 2;
  size_t keep = std::min<size_t>({text.size(), uint32_t(capacity), units ? units - 1 : 0});
  text.resize(keep);
  out.writeString16(text);
  return uint32_t(text.size());
}

// The text is read to its terminator, however long: what a settings file read into memory holds.
uint32_t IniGetValue(ServiceCall& c, arg::Text8 text, arg::Text8 key, int32_t) {
  auto value = iniGetValue(text.read(SIZE_MAX), key.read());
  return value ? newString8(c, *value) : 0;
}

}  // namespace fw::services

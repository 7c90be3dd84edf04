// 8-bit and 16-bit strings, formatting and the settings lookup.
#include "firmware/logic/format.h"
#include "firmware/logic/ini.h"
#include "firmware/service_call.h"

namespace fw {
namespace {

// printf values from the guest: the arguments after the fixed ones.
class GuestFormatArgs : public FormatArgs {
 public:
  // first is the slot of the first value to format, just past the service's fixed arguments.
  GuestFormatArgs(ServiceCall& call, unsigned first) : call_(call), next_(first) {}
  uint32_t next() override { return call_.arg(next_++); }
  // Doubleword values sit in an even argument slot (register pair or aligned stack slot).
  uint64_t next64() override {
    // An odd slot is skipped and an even one kept: 3 becomes 4, 2 stays 2.
    next_ += next_ & 1;
    return FormatArgs::next64();
  }
  std::string string8(uint32_t address, size_t max) override {
    return call_.memory().readString8(address, max);
  }
  std::u16string string16(uint32_t address, size_t max) override {
    return call_.memory().readString16(address, max);
  }

 private:
  ServiceCall& call_;
  unsigned next_;
};

// Copies a heap-allocated 8-bit copy of text for the caller.
uint32_t newString8(ServiceCall& c, const std::string& text) {
  // The extra byte is for the terminator, so an empty text still takes a block of one byte.
  uint32_t block = c.phone.heap().allocate(uint32_t(text.size() + 1), c.caller);
  if (block) c.memory().writeString8(block, text);
  // A failed allocation comes back as 0, with nothing written.
  return block;
}

}  // namespace

void registerStringServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("StrCompare", [](ServiceCall& c) -> uint32_t {
    int cmp = c.text8(0).compare(c.text8(1));
    // The library's comparison promises only a sign, so it is reduced to -1, 0 or 1; -1 reaches
    // the guest as 0xFFFFFFFF.
    return uint32_t(cmp < 0 ? -1 : cmp > 0 ? 1 : 0);
  });
  r.bind("StrLength", [](ServiceCall& c) { return uint32_t(c.text8(0).size()); });
  r.bind("WideLength", [](ServiceCall& c) { return uint32_t(c.text16(0).size()); });
  r.bind("WideCompare", [](ServiceCall& c) -> uint32_t { return c.text16(0) != c.text16(1); });
  r.bind("WideCopy", [](ServiceCall& c) {
    c.memory().writeString16(c.pointer(0), c.text16(1));
    return c.arg(0);
  });
  r.bind("WideAppend", [](ServiceCall& c) {
    // Both strings are read into a separate copy before the write, so the source may overlap the
    // destination.
    std::u16string joined = c.text16(0) + c.text16(1);
    c.memory().writeString16(c.pointer(0), joined);
    return c.arg(0);
  });
  r.bind("CharToWide", [](ServiceCall& c) {
    std::string bytes = c.text8(1);
    c.memory().writeString16(c.pointer(0), std::u16string(bytes.begin(), bytes.end()));
    return c.arg(0);
  });
  r.bind("WideToChar", [](ServiceCall& c) {
    std::u16string units = c.text16(1, c.arg(2));
    std::string bytes;
    // Only the low byte of a unit survives: 0x0141 becomes 0x41.
    for (char16_t u : units) bytes.push_back(char(u & 0xFF));
    c.memory().writeString8(c.pointer(0), bytes);
    return c.arg(0);
  });
  r.bind("FormatString", [](ServiceCall& c) -> uint32_t {
    uint32_t buffer = c.pointer(0);
    // Slots 0 and 1 hold the buffer and the format, so values start at 2.
    GuestFormatArgs values(c, 2);
    std::string text = format8(c.text8(1), values);
    uint32_t room = c.phone.writableBytes(buffer);
    // Stopping here also keeps room - 1 below from wrapping around when room is 0.
    if (room == 0) throw ServiceFault("FormatString: buffer " + hex32(buffer) + " is not writable");
    // With 8 writable bytes, a 10-character text is cut to 7 plus the terminator, and 7 is
    // returned.
    if (text.size() >= room) text.resize(room - 1);
    c.memory().writeString8(buffer, text);
    return uint32_t(text.size());
  });
  r.bind("FormatWideString", [](ServiceCall& c) -> uint32_t {
    uint32_t buffer = c.pointer(0), capacity = c.arg(1);
    GuestFormatArgs values(c, 3);
    std::u16string text = formatWide(c.text16(2), values);
    // Bytes are halved into 16-bit units, so a single writable byte counts as no room.
    uint32_t room = c.phone.writableBytes(buffer) / 2;
    if (room == 0) throw ServiceFault("FormatWideString: buffer " + hex32(buffer) + " is not writable");
    // The smallest limit wins: 20 units, a capacity of 10 and 16 writable bytes give room 8 and
    // keep 7.
    size_t keep = std::min<size_t>({text.size(), capacity, room - 1});
    text.resize(keep);
    c.memory().writeString16(buffer, text);
    return uint32_t(text.size());
  });
  r.bind("IniGetValue", [](ServiceCall& c) -> uint32_t {
    auto value = iniGetValue(c.text8(0, 0x100000), c.text8(1));
    // The value is a new heap block owned by the caller; 0 means no value was found or the
    // allocation failed.
    return value ? newString8(c, *value) : 0;
  });
}

}  // namespace fw

// What a service implementation sees of the call: the calling module, the phone, and its
// arguments decoded by kind (numbers, texts, TextIds, callbacks, addresses, output buffers).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "firmware/phone.h"

namespace fw {

struct ServiceCall;

// A service refused its arguments: a fault of the calling module with this reason.
struct ServiceFault : std::runtime_error {
  explicit ServiceFault(const std::string& reason, std::optional<uint32_t> at = std::nullopt)
      : std::runtime_error(reason), address(at) {}
  std::optional<uint32_t> address;  // the guest address at fault, when not the call itself
};

namespace arg {

constexpr size_t kTextMax = 0x10000;  // units read of a text unless the service says otherwise

// A guest address passed in one argument. Its uses fault the caller, naming the argument, when
// it is null.
class Address {
 public:
  Address(const ServiceCall& call, unsigned index, uint32_t address)
      : call_(&call), index_(index), address_(address) {}
  uint32_t address() const { return address_; }
  bool null() const { return address_ == 0; }
  uint32_t nonNull() const;
  // Ends the call as a fault of the caller: "Service: argument N (address) what".
  [[noreturn]] void fault(const std::string& what) const;

 protected:
  const ServiceCall* call_;
  unsigned index_;
  uint32_t address_;
};

// A pointer the service reads through, or a record or object it names.
class Pointer : public Address {
 public:
  using Address::Address;
};

class Text8 : public Address {
 public:
  using Address::Address;
  std::string read(size_t max = kTextMax) const;
};

class Text16 : public Address {
 public:
  using Address::Address;
  std::u16string read(size_t max = kTextMax) const;
};

// Memory the service writes. Before the implementation runs, a non-null address is checked to be
// memory the caller may write (ServiceCall::writableRoom). Every
// write stays within that room; one that would not faults the caller.
class Buffer : public Address {
 public:
  Buffer(const ServiceCall& call, unsigned index, uint32_t address, uint32_t room)
      : Address(call, index, address), room_(room) {}
  uint32_t room() const { return room_; }
  // Faults the caller unless count bytes at offset lie within the room.
  void check(uint32_t offset, uint32_t count) const;
  void write(uint32_t offset, const void* bytes, uint32_t count) const;
  void write8(uint32_t offset, uint8_t value) const { write(offset, &value, 1); }
  void write16(uint32_t offset, uint16_t value) const;
  void write32(uint32_t offset, uint32_t value) const;
  void fill(uint8_t value, uint32_t count) const;
  void writeString8(const std::string& text) const;      // with its terminator
  void writeString16(const std::u16string& text) const;  // with its terminator

 private:
  uint32_t room_;
};

struct TextId {
  uint32_t id;
};

struct Callback {
  uint32_t address;  // guest code, Thumb bit kept
};

// The values after a variadic service's fixed parameters: the argument index of the first.
struct Values {
  unsigned first;
};

}  // namespace arg

struct ServiceCall {
  Phone& phone;
  const ServiceInfo& service;
  ModuleId caller;
  std::span<const uint32_t> words = {};  // the first arguments, when the trace has read them already

  emu::GuestMemory& memory() const { return phone.memory(); }
  // The raw 32-bit argument at index (r0-r3, then the stack), for decoding and variadic values.
  uint32_t word(unsigned index) const { return index < words.size() ? words[index] : phone.cpu().arg(index); }
  // How many bytes from address the caller may have a service write: to the end of its own
  // image, of a heap block or firmware record, or of a writable region (stack, phone data); 0 for
  // ROM, another module's image, free heap or firmware RAM.
  uint32_t writableRoom(uint32_t address) const;
  // The host work the service does, charged to the guest call in progress (Phone::chargeHostWork).
  void charge(uint64_t units) const { phone.chargeHostWork(units); }
};

}  // namespace fw

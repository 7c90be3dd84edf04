/*
 * Guards the guest pointers a service is given and turns its arguments into trace values. The
 * argument wrappers throw ServiceFault for a null pointer or too little room before they touch
 * guest memory, while writableRoom tells how many bytes from an address the caller may write.
 * Tracing is lenient instead: an argument whose memory cannot be read is shown as its raw number.
 */
#include "firmware/service_call.h"

#include "firmware/constants.h"

namespace fw {

namespace arg {

void Address::fault(const std::string& what) const {
  throw ServiceFault(std::string(call_->service.name) + ": argument " + std::to_string(index_ + 1) + " (" +
                     hex32(address_) + ") " + what);
}

uint32_t Address::nonNull() const {
  if (!address_) fault("is a null pointer");
  return address_;
}

std::string Text8::read(size_t max) const { return call_->memory().readString8(nonNull(), max); }

std::u16string Text16::read(size_t max) const { return call_->memory().readString16(nonNull(), max); }

void Buffer::check(uint32_t offset, uint32_t count) const {
  nonNull();
  // Summed in 64 bits: offset 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass.
  if (uint64_t(offset) + count > room_)
    fault("has room for " + std::to_string(room_) + " bytes, not " + std::to_string(uint64_t(offset) + count));
}

void Buffer::write(uint32_t offset, const void* bytes, uint32_t count) const {
  check(offset, count);
  call_->memory().write(address_ + offset, bytes, count);
}

void Buffer::write16(uint32_t offset, uint16_t value) const {
  check(offset, 2);
  call_->memory().write16(address_ + offset, value);
}

void Buffer::write32(uint32_t offset, uint32_t value) const {
  check(offset, 4);
  call_->memory().write32(address_ + offset, value);
}

void Buffer::fill(uint8_t value, uint32_t count) const {
  check(0, count);
  call_->memory().fill(address_, value, count);
}

void Buffer::writeString8(const std::string& text) const {
  check(0, uint32_t(text.size() + 1));
  call_->memory().writeString8(address_, text);
}

void Buffer::writeString16(const std::u16string& text) const {
  // Two bytes a unit, terminator included: 3 units need 8 bytes.
  check(0, uint32_t(2 * (text.size() + 1)));
  call_->memory().writeString16(address_, text);
}

}  // namespace arg

namespace {

// Counts from the address to the end of the block holding it: 0x1010 in a 64-byte block at 0x1000
// leaves 48. An address in no block has no room.
uint32_t roomInBlock(const Heap& heap, uint32_t address) {
  const HeapBlock* block = heap.holding(address);
  return block ? block->address + block->size - address : 0;
}

}  // namespace

// The two heaps are asked before the plain region, whose room would run on to the region's end,
// past the block.
uint32_t ServiceCall::writableRoom(uint32_t address) const {
  if (phone.heap().contains(address)) {
    // Within a module's image only that module may write, up to the image's end; another caller
    // gets 0 even though a heap block may hold the address.
    if (const Module* m = phone.modules().at(address)) return m->id == caller ? m->base() + m->size() - address : 0;
    return roomInBlock(phone.heap(), address);
  }
  if (phone.firmwareRam().contains(address)) return roomInBlock(phone.firmwareRam(), address);
  const emu::Region* region = memory().regionAt(address);
  if (!region || !(region->perms & emu::kWrite)) return 0;
  return region->base + region->size - address;
}

namespace {

std::u16string widen(const std::string& bytes) {
  std::u16string units;
  // The unsigned type keeps byte 0xE9 as unit 0x00E9; a signed char would extend it to 0xFFE9.
  for (unsigned char c : bytes) units.push_back(c);
  return units;
}

// A null address is traced as null, an unreadable one as its number.
Json decodeText16(Phone& phone, uint32_t address, size_t max) {
  if (!address) return nullptr;
  try {
    return traceText(phone.memory().readString16(address, max));
  } catch (const emu::GuestAccessError&) {
    return address;
  }
}

Json decodeArg(Phone& phone, const ServiceInfo& service, unsigned i, ParamKind kind) {
  uint32_t value = phone.cpu().arg(i);
  auto& memory = phone.memory();
  try {
    switch (kind) {
      case ParamKind::Text8:
        if (!value) return nullptr;
        return traceText(widen(memory.readString8(value, 201)));
      case ParamKind::Text16: return decodeText16(phone, value, 201);
      case ParamKind::TextId:
        if (value == kEmptyText) return "";
        // An id that finds no text, or finds one made of icons, is traced as the number.
        if (auto* text = phone.texts().find(value); text && !text->icons)
          return traceText(phone.texts().units(value));
        return value;
      default: break;
    }
    // TextFromWide's source is a 16-bit text (kind 0) or an array of icon codes (kind 5).
    if (std::string_view(service.name) == "TextFromWide" && i == 0) {
      uint32_t textKind = phone.cpu().arg(1), count = phone.cpu().arg(2);
      if (textKind == 5) {
        Json codes = Json::array();
        // The count comes from the guest, so it is capped: 5000 gives 200 codes, each a 32-bit
        // word.
        for (uint32_t k = 0; k < std::min<uint32_t>(count, 200); k++) codes.push_back(memory.read32(value + 4 * k));
        return codes;
      }
      return decodeText16(phone, value, std::min<uint32_t>(count, 201));
    }
  } catch (const emu::GuestAccessError&) {
  }
  // Reached by the plain kinds and after a failed guest read; codes gathered before the failure
  // are dropped.
  return value;
}

}  // namespace

// Reads registers and guest memory as they stand now, so what a service was given must be captured
// before it changes them; traceCall takes the finished array along with the result.
Json Phone::traceArgs(const ServiceInfo& service) {
  Json args = Json::array();
  for (unsigned i = 0; i < service.params.size(); i++) args.push_back(decodeArg(*this, service, i, service.params[i]));
  return args;
}

void Phone::traceCall(const ServiceInfo& service, ModuleId caller, Json args, uint32_t result) {
  trace_.emit(now(), TraceKind::Call,
              {{"module", caller ? Json(moduleName(caller)) : Json()},
               {"svc", service.name},
               {"num", service.number},
               {"args", std::move(args)},
               {"ret", result}});
}

}  // namespace fw

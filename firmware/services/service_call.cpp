#include "firmware/services/service_call.h"

#include <algorithm>
#include <span>

#include "firmware/constants.h"
#include "firmware/gui/screen.h"
#include "firmware/logic/hex.h"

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

std::string Text8::read(size_t max) const {
  std::string text = call_->memory().readString8(nonNull(), max);
  call_->charge(text.size());
  return text;
}

std::u16string Text16::read(size_t max) const {
  std::u16string text = call_->memory().readString16(nonNull(), max);
  call_->charge(text.size());
  return text;
}

void Buffer::check(uint32_t offset, uint32_t count) const {
  nonNull();
  if (uint64_t(offset) + count > room_)
    fault("has room for " + std::to_string(room_) + " bytes, not " + std::to_string(uint64_t(offset) + count));
  call_->charge(count);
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
  check(0, uint32_t(2 * (text.size() + 1)));
  call_->memory().writeString16(address_, text);
}

}  // namespace arg

namespace {

uint32_t roomInBlock(const Heap& heap, uint32_t address) {
  const HeapBlock* block = heap.holding(address);
  return block ? block->address + block->size - address : 0;
}

}  // namespace

uint32_t ServiceCall::writableRoom(uint32_t address) const {
  if (phone.heap().contains(address)) {
    if (const Module* m = phone.modules().at(address)) return m->id == caller ? m->base() + m->size() - address : 0;
    return roomInBlock(phone.heap(), address);
  }
  if (phone.firmwareRam().contains(address)) return roomInBlock(phone.firmwareRam(), address);
  const emu::Region* region = memory().regionAt(address);
  if (!region || !(region->perms & emu::kWrite)) return 0;
  return region->base + region->size - address;
}

namespace {

// Reads the zero-terminated text of unitBytes-wide units at address into units, at most as many
// as it holds, as the memory's own reads would (a fault where they fault), without allocating.
size_t readUnits(const emu::GuestMemory& memory, uint32_t address, unsigned unitBytes, std::span<char16_t> units) {
  size_t count = 0;
  uint32_t at = address;
  while (count < units.size()) {
    const emu::Region* region = memory.regionAt(at);
    uint64_t room = region ? uint64_t(region->base) + region->size - at : 0;
    size_t n = size_t(std::min<uint64_t>(room / unitBytes, units.size() - count));
    if (n == 0) {  // the next unit is unmapped, or runs past the end of its region
      char16_t unit = unitBytes == 1 ? memory.read8(at) : memory.read16(at);
      if (!unit) break;
      units[count++] = unit;
      at += unitBytes;
      continue;
    }
    const uint8_t* bytes = memory.span(at, uint32_t(n * unitBytes));
    for (size_t k = 0; k < n; k++) {
      char16_t unit = unitBytes == 1 ? bytes[k] : char16_t(bytes[2 * k] | bytes[2 * k + 1] << 8);
      if (!unit) return count;
      units[count++] = unit;
    }
    at += uint32_t(n * unitBytes);
  }
  return count;
}

// The texts of one call's arguments that the phone would draw as other letters than their
// units' codes, as it draws them.
class ShownTexts {
 public:
  explicit ShownTexts(const Screen& screen) : screen_(screen) {}
  void note(std::u16string_view units) {
    if (screen_.showsOtherwise(units)) shown_.push_back(screen_.asShown(units));
  }
  // `shown`: those texts in argument order, when there are any.
  void write(TraceRecord& record) const {
    if (shown_.empty()) return;
    record.key("shown").openArray();
    for (auto& text : shown_) record.text(text);
    record.closeArray();
  }

 private:
  const Screen& screen_;
  std::vector<std::u16string> shown_;
};

// A text argument: null for a null pointer; one more unit than a record shows is read, so that
// a longer text is cut.
void traceGuestText(TraceRecord& record, ShownTexts& shown, const emu::GuestMemory& memory, uint32_t address,
                    unsigned unitBytes, size_t max) {
  if (!address) {
    record.value(nullptr);
    return;
  }
  char16_t units[kTraceTextLimit + 1];
  std::u16string_view text(units, readUnits(memory, address, unitBytes, std::span(units, max)));
  record.text(text);
  shown.note(text);
}

// Writes argument i, whose word is value, as its kind decodes it; what cannot be read is written
// as its number. word(k) reads another argument.
template <class Word>
void traceArg(TraceRecord& record, ShownTexts& shown, Phone& phone, const ServiceInfo& service, unsigned i,
              uint32_t value, Word word) {
  ParamKind kind = service.params[i];
  auto& memory = phone.memory();
  auto mark = record.mark();
  try {
    switch (kind) {
      case ParamKind::Text8: return traceGuestText(record, shown, memory, value, 1, kTraceTextLimit + 1);
      case ParamKind::Text16: return traceGuestText(record, shown, memory, value, 2, kTraceTextLimit + 1);
      case ParamKind::TextId:
        if (value == kEmptyText) {
          record.value("");
          return;
        }
        if (auto* text = phone.texts().find(value); text && !text->icons) {
          record.text(text->content);
          char16_t units[kTraceTextLimit + 1];
          size_t count = std::min(text->content.size(), std::size(units));
          std::transform(text->content.begin(), text->content.begin() + count, units, [](uint32_t unit) { return char16_t(unit); });
          shown.note(std::u16string_view(units, count));
          return;
        }
        break;
      default:
        // TextFromWide's source is a 16-bit text (kind 0) or an array of icon codes (kind 5).
        if (i == 0 && std::string_view(service.name) == "TextFromWide") {
          uint32_t textKind = word(1), count = word(2);
          if (textKind != 5)
            return traceGuestText(record, shown, memory, value, 2, std::min<size_t>(count, kTraceTextLimit + 1));
          record.openArray();
          for (uint32_t k = 0; k < std::min<uint32_t>(count, kTraceTextLimit); k++) record.value(memory.read32(value + 4 * k));
          record.closeArray();
          return;
        }
        break;
    }
  } catch (const emu::GuestAccessError&) {
    record.rewind(mark);
  }
  record.value(value);
}

}  // namespace

void Phone::traceCallHead(TraceRecord& record, ModuleId caller, const Module* module, std::string_view svc,
                          uint32_t num) {
  record.key("module");
  if (caller) record.value(module ? std::string_view(module->name) : std::string_view());
  else record.value(nullptr);
  record.field("svc", svc).field("num", num);
}

size_t Phone::traceArgs(TraceRecord& record, const ServiceInfo& service, std::span<uint32_t> words) {
  size_t read = std::min(service.params.size(), words.size());
  for (unsigned i = 0; i < read; i++) words[i] = cpu_.arg(i);
  auto word = [&](unsigned i) { return i < read ? words[i] : cpu_.arg(i); };
  ShownTexts shown(*screen_);
  record.key("args").openArray();
  for (unsigned i = 0; i < service.params.size(); i++) traceArg(record, shown, *this, service, i, word(i), word);
  record.closeArray();
  shown.write(record);
  return read;
}

}  // namespace fw

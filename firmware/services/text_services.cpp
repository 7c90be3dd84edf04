// TextIds: made from 16-bit strings or icon arrays, copied out, freed; folder paths.
#include "firmware/services/service_signatures.h"

namespace fw::services {

// (source, kind, count): kind 5 reads count icon codes, any other kind 16-bit units up to count
// or the terminator.
uint32_t TextFromWide(ServiceCall& c, arg::Pointer source, int32_t kind, int32_t count) {
  uint32_t from = source.nonNull(), max = uint32_t(count);
  std::vector<uint32_t> content;
  if (kind == 5) {
    for (uint32_t i = 0; i < max; i++) content.push_back(c.memory().read32(from + 4 * i));
    return c.phone.texts().create(std::move(content), true, c.caller);
  }
  for (char16_t unit : c.memory().readString16(from, max)) content.push_back(unit);
  return c.phone.texts().create(std::move(content), false, c.caller);
}

uint32_t TextFree(ServiceCall& c, arg::TextId text) { return c.phone.texts().release(text.id); }

uint32_t TextToWide(ServiceCall& c, arg::TextId text, arg::Buffer out, int32_t capacity) {
  std::u16string units = c.phone.texts().units(text.id);
  uint32_t room = uint32_t(capacity);
  if (room == 0) return 0;
  if (units.size() >= room) units.resize(room - 1);
  out.writeString16(units);
  return uint32_t(units.size());
}

uint32_t GetFolderPath(ServiceCall& c, int32_t folder) {
  auto path = PhoneFiles::folderPath(folder);
  return path ? c.phone.folderPathAddress(*path) : 0;
}

}  // namespace fw::services

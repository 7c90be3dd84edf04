// TextIds: made from 16-bit strings or icon arrays, copied out, freed; folder paths.
#include "firmware/service_call.h"

namespace fw {

void registerTextServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("TextFromWide", [](ServiceCall& c) -> uint32_t {
    uint32_t source = c.pointer(0), kind = c.arg(1), max = c.arg(2);
    std::vector<uint32_t> content;
    if (kind == 5) {
      // Icon codes are 32-bit and have no terminator, so exactly max words are read: a count of 3
      // reads offsets 0, 4 and 8.
      for (uint32_t i = 0; i < max; i++) content.push_back(c.memory().read32(source + 4 * i));
      return c.phone.texts().create(std::move(content), true, c.caller);
    }
    // 16-bit units are widened to 32-bit entries, the same form icon codes are kept in.
    for (char16_t unit : c.memory().readString16(source, max)) content.push_back(unit);
    return c.phone.texts().create(std::move(content), false, c.caller);
  });
  r.bind("TextFree", [](ServiceCall& c) -> uint32_t { return c.phone.texts().release(c.arg(0)); });
  r.bind("TextToWide", [](ServiceCall& c) -> uint32_t {
    std::u16string units = c.phone.texts().units(c.arg(0));
    uint32_t capacity = c.arg(2);
    // Leaving early keeps capacity - 1 from wrapping around.
    if (capacity == 0) return 0;
    // Capacity includes the terminator: 8 units into a capacity of 5 are cut to 4, and 4 is
    // returned.
    if (units.size() >= capacity) units.resize(capacity - 1);
    c.memory().writeString16(c.pointer(1), units);
    return uint32_t(units.size());
  });
  r.bind("GetFolderPath", [](ServiceCall& c) -> uint32_t {
    auto path = PhoneFiles::folderPath(c.sarg(0));
    // A folder number without a path answers 0.
    return path ? c.phone.folderPathAddress(*path) : 0;
  });
}

}  // namespace fw

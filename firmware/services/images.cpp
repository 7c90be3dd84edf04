// Pictures for message boxes: an image handle first, then the picture file registered under it.
#include "firmware/images.h"
#include "firmware/service_call.h"
#include "firmware/logic/text_units.h"

namespace fw {
namespace {

void setErrorFlag(ServiceCall& c, unsigned index, bool error) {
  if (uint32_t flag = c.arg(index)) c.memory().write8(flag, error ? 1 : 0);
}

}  // namespace

void registerImageServices(Phone& phone) {
  auto& r = phone.registry();
  // (call mode, address of the 16-bit handle, address of the error flag): 0 and the handle.
  r.bind("GetImageHandle", [](ServiceCall& c) -> uint32_t {
    uint32_t out = c.pointer(1);
    c.phone.images().releaseUnlessAlive([&](ModuleId owner) {
      const Module* module = c.phone.modules().find(owner);
      return module && module->alive;
    });
    auto handle = c.phone.images().newHandle(c.caller);
    setErrorFlag(c, 2, !handle);
    if (!handle) return 1;
    c.memory().write16(out, *handle);
    return 0;
  });
  // (call mode, handle, folder, file name, 0, address of the 16-bit id, address of the error
  // flag). A picture that does not decode is refused: 0 is answered, the id is 0xFFFF, the error
  // flag is set and the handle is taken back. A handle the caller was not given answers 1.
  r.bind("RegisterImageFile", [](ServiceCall& c) -> uint32_t {
    uint16_t handle = uint16_t(c.arg(1));
    uint32_t idOut = c.pointer(5);
    auto& images = c.phone.images();
    if (!images.ownsHandle(handle, c.caller)) {
      setErrorFlag(c, 6, true);
      return 1;
    }
    std::u16string dir = c.text16(2, 512), name = c.text16(3, 512);
    auto picture = readPicture(c.phone, dir, name);
    std::optional<uint16_t> id;
    if (picture) id = images.add(handle, c.caller, unitsToUtf8(dir) + "/" + unitsToUtf8(name), std::move(*picture));
    if (!id) images.releaseHandle(handle);
    c.memory().write16(idOut, id.value_or(0xFFFF));
    setErrorFlag(c, 6, !id);
    return 0;
  });
}

}  // namespace fw

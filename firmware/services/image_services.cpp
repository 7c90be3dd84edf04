// Pictures for message boxes: an image handle first, then the picture file registered under it.
#include "firmware/resources/images.h"
#include "firmware/services/service_signatures.h"
#include "firmware/logic/text_units.h"

namespace fw::services {
namespace {

void setErrorFlag(const arg::Buffer& flag, bool error) {
  if (!flag.null()) flag.write8(0, error ? 1 : 0);
}

}  // namespace

// (call mode, address of the 16-bit handle, address of the error flag): 0 and the handle.
uint32_t GetImageHandle(ServiceCall& c, arg::Pointer, arg::Buffer out, arg::Buffer error) {
  out.nonNull();
  c.phone.images().releaseUnlessAlive([&](ModuleId owner) {
    const Module* module = c.phone.modules().find(owner);
    return module && module->alive;
  });
  auto handle = c.phone.images().newHandle(c.caller);
  setErrorFlag(error, !handle);
  if (!handle) return 1;
  out.write16(0, *handle);
  return 0;
}

// (call mode, handle, folder, file name, 0, address of the 16-bit id, address of the error
// flag). A picture that does not decode is refused: 0 is answered, the id is 0xFFFF, the error
// flag is set and the handle is taken back. A handle the caller was not given answers 1.
uint32_t RegisterImageFile(ServiceCall& c, arg::Pointer, int32_t handleArg, arg::Text16 folder, arg::Text16 file,
                           int32_t, arg::Buffer idOut, arg::Buffer error) {
  uint16_t handle = uint16_t(handleArg);
  idOut.nonNull();
  auto& images = c.phone.images();
  if (!images.ownsHandle(handle, c.caller)) {
    setErrorFlag(error, true);
    return 1;
  }
  std::u16string dir = folder.read(512), name = file.read(512);
  auto picture = readPicture(c.phone.files(), dir, name);
  if (picture) {
    uint64_t bytes = picture->pixels.size() * sizeof(display::Argb);
    c.charge(bytes);
    if (images.pictureBytes(c.caller, handle) + bytes > Images::kPictureBytesPerModule) {
      c.phone.reportRefusal(c.caller, "RegisterImageFile",
                            "the module's pictures would pass its quota of " +
                                std::to_string(Images::kPictureBytesPerModule) + " decoded bytes");
      picture.reset();
    }
  }
  std::optional<uint16_t> id;
  if (picture) id = images.add(handle, c.caller, unitsToUtf8(dir) + "/" + unitsToUtf8(name), std::move(*picture));
  if (!id) images.releaseHandle(handle);
  idOut.write16(0, id.value_or(0xFFFF));
  setErrorFlag(error, !id);
  return 0;
}

}  // namespace fw::services

// Registered pictures: image handles, and the pictures registered under them. A picture's image
// id is what a message box takes as its icon to show the picture instead of a built-in icon.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "firmware/display/display.h"
#include "firmware/kernel/heap.h"

namespace fw {

class PhoneFiles;

struct RegisteredImage {
  uint16_t id;
  uint16_t handle;
  ModuleId owner;
  std::string phonePath;  // where the picture was read from, for traces and checks
  display::Image picture;
};

class Images {
 public:
  // Image ids lie in their own range, above every built-in icon number and below 0xFFFF
  // (which draws nothing).
  static constexpr uint16_t kFirstId = 0xE000, kLastId = 0xFFFE;
  static constexpr uint32_t kMaxFileBytes = 4u << 20;  // larger files are refused unread
  // Decoded picture bytes one module may hold: four pictures of the largest size allowed.
  static constexpr uint64_t kPictureBytesPerModule = 48ull << 20;
  static bool isImageId(uint32_t icon) { return icon >= kFirstId && icon <= kLastId; }

  // A fresh handle for module (never 0 or 0xFFFF); nullopt when every handle is taken.
  std::optional<uint16_t> newHandle(ModuleId owner);
  bool ownsHandle(uint16_t handle, ModuleId owner) const;
  void releaseHandle(uint16_t handle);
  // Registers a picture under a handle (replacing what it held); answers its image id, or
  // nullopt when no id is free.
  std::optional<uint16_t> add(uint16_t handle, ModuleId owner, std::string phonePath,
                              display::Image picture);

  // The decoded bytes of owner's pictures, but for the one registered under handle (which a new
  // registration replaces).
  uint64_t pictureBytes(ModuleId owner, uint16_t handle) const;
  const RegisteredImage* find(uint32_t id) const;
  const display::Image* picture(uint32_t icon) const;  // null for anything not registered
  // The handles and pictures of modules that are gone. They are let go lazily, when a module next
  // asks for a handle, so that a box still open from a module that has just unloaded keeps its
  // picture.
  void releaseUnlessAlive(const std::function<bool(ModuleId)>& alive);

  // Handles and the decoded pictures (not their files, which may have changed since).
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  std::map<uint16_t, ModuleId> handles_;
  std::map<uint16_t, RegisteredImage> images_;  // by id
  uint16_t nextHandle_ = 1, nextId_ = kFirstId;
};

// Decodes a picture file of folder 22 (PNG, JPEG, BMP, GIF); nullopt for a file that does not
// resolve, is too large, or does not decode.
std::optional<display::Image> readPicture(const PhoneFiles& files, std::u16string_view dir,
                                          std::u16string_view name);

}  // namespace fw

#include "firmware/resources/images.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "firmware/logic/files.h"

namespace fw {
namespace {

// The next number after `from` in [first, last] that `taken` does not hold, wrapping once.
template <typename Map>
std::optional<uint16_t> freeNumber(const Map& taken, uint16_t& from, uint16_t first, uint16_t last) {
  uint32_t span = uint32_t(last) - first + 1;
  for (uint32_t tries = 0; tries < span; tries++) {
    uint16_t candidate = from;
    from = from == last ? first : uint16_t(from + 1);
    if (!taken.contains(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> Images::newHandle(ModuleId owner) {
  auto handle = freeNumber(handles_, nextHandle_, 1, 0xFFFE);
  if (handle) handles_[*handle] = owner;
  return handle;
}

bool Images::ownsHandle(uint16_t handle, ModuleId owner) const {
  auto it = handles_.find(handle);
  return it != handles_.end() && it->second == owner;
}

void Images::releaseHandle(uint16_t handle) {
  handles_.erase(handle);
  std::erase_if(images_, [&](auto& entry) { return entry.second.handle == handle; });
}

std::optional<uint16_t> Images::add(uint16_t handle, ModuleId owner, std::string phonePath,
                                    display::Image picture) {
  for (auto& [id, image] : images_)
    if (image.handle == handle) {
      image.phonePath = std::move(phonePath);
      image.picture = std::move(picture);
      return id;
    }
  auto id = freeNumber(images_, nextId_, kFirstId, kLastId);
  if (id) images_[*id] = RegisteredImage{*id, handle, owner, std::move(phonePath), std::move(picture)};
  return id;
}

uint64_t Images::pictureBytes(ModuleId owner, uint16_t handle) const {
  uint64_t bytes = 0;
  for (auto& [id, image] : images_)
    if (image.owner == owner && image.handle != handle) bytes += image.picture.pixels.size() * sizeof(display::Argb);
  return bytes;
}

const RegisteredImage* Images::find(uint32_t id) const {
  if (!isImageId(id)) return nullptr;
  auto it = images_.find(uint16_t(id));
  return it == images_.end() ? nullptr : &it->second;
}

const display::Image* Images::picture(uint32_t icon) const {
  const RegisteredImage* image = find(icon);
  return image ? &image->picture : nullptr;
}

void Images::releaseUnlessAlive(const std::function<bool(ModuleId)>& alive) {
  std::erase_if(images_, [&](auto& entry) { return !alive(entry.second.owner); });
  std::erase_if(handles_, [&](auto& entry) { return !alive(entry.second); });
}

std::optional<display::Image> readPicture(const PhoneFiles& files, std::u16string_view dir,
                                          std::u16string_view name) {
  auto path = files.resolve(dir, name);
  if (!path) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*path, error)) return std::nullopt;
  auto size = std::filesystem::file_size(*path, error);
  if (error || size == 0 || size > Images::kMaxFileBytes) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto picture = display::decodeImage(bytes);
  if (!picture || picture->width <= 0 || picture->height <= 0) return std::nullopt;
  return picture;
}

}  // namespace fw

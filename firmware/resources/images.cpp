/*
 * Hands out 16-bit handles to modules and stores decoded pictures under them, each picture found
 * again by an image id of its own. A module takes a handle with newHandle, readPicture turns a
 * file into pixels, and add files the result under the handle; find and picture then look it up by
 * id. Handles and ids have separate maps and separate counters. A counter moves past each number
 * it tries, so a released number comes back only when the counter comes round to it.
 */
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
  // Computed in 32 bits and counting both ends: 1 to 0xFFFE gives 65534 tries. `from` must start
  // inside the range, since it wraps only on meeting `last` exactly. When every number is taken it
  // ends where it began.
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

// The picture under the handle goes too, so its image id stops resolving and pointers from find or
// picture to it dangle.
void Images::releaseHandle(uint16_t handle) {
  handles_.erase(handle);
  std::erase_if(images_, [&](auto& entry) { return entry.second.handle == handle; });
}

// A handle that already has a picture keeps its image id, so whoever holds that id sees the new
// picture. The stored owner is left as it was. handles_ is not consulted here; ownsHandle is the
// check for that.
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
  // The range test comes before the cast to 16 bits: 0x1E000 would otherwise be cut to 0xE000 and
  // find the first picture.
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
  // The size is tested before any byte is read, so a file above 4 MiB costs no memory. An empty
  // file is refused as well.
  auto size = std::filesystem::file_size(*path, error);
  if (error || size == 0 || size > Images::kMaxFileBytes) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto picture = display::decodeImage(bytes);
  if (!picture || picture->width <= 0 || picture->height <= 0) return std::nullopt;
  return picture;
}

void Images::save(StateWriter& out) const {
  out.begin("imgs");
  out.u16(nextHandle_);
  out.u16(nextId_);
  out.count(handles_.size());
  for (auto& [handle, owner] : handles_) {
    out.u16(handle);
    out.i32(owner);
  }
  out.count(images_.size());
  for (auto& [id, image] : images_) {
    out.u16(id);
    out.u16(image.handle);
    out.i32(image.owner);
    out.text(image.phonePath);
    out.i32(image.picture.width);
    out.i32(image.picture.height);
    out.words(image.picture.pixels);
  }
  out.end();
}

void Images::load(StateReader& in) {
  in.begin("imgs");
  uint16_t nextHandle = in.u16(), nextId = in.u16();
  std::map<uint16_t, ModuleId> handles;
  for (size_t n = in.count(6); n > 0; --n) {
    uint16_t handle = in.u16();
    handles[handle] = in.i32();
  }
  std::map<uint16_t, RegisteredImage> images;
  for (size_t n = in.count(24); n > 0; --n) {
    RegisteredImage image;
    image.id = in.u16();
    image.handle = in.u16();
    image.owner = in.i32();
    image.phonePath = in.text();
    image.picture.width = in.i32();
    image.picture.height = in.i32();
    image.picture.pixels = in.words();
    // Both maps are built in locals and moved into the members only after the section's end has
    // been read.
    if (!isImageId(image.id) || images.contains(image.id)) in.fail("a picture's id is out of range");
    // The sides are widened before multiplying, because 65536 by 65536 does not fit an int.
    if (image.picture.width <= 0 || image.picture.height <= 0 ||
        image.picture.pixels.size() != size_t(image.picture.width) * size_t(image.picture.height))
      in.fail("a picture's size does not match its pixels");
    images[image.id] = std::move(image);
  }
  // freeNumber relies on both counters lying within their ranges, so the restored ones are held to
  // the same limits.
  if (nextId < kFirstId || nextId > kLastId || nextHandle == 0 || nextHandle == 0xFFFF) in.fail("the picture numbering is out of range");
  in.end();
  handles_ = std::move(handles);
  images_ = std::move(images);
  nextHandle_ = nextHandle;
  nextId_ = nextId;
}

}  // namespace fw

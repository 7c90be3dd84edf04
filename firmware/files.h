// The phone's file system: folder 22 as a host folder, every path kept inside it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fw {

// FileOpen flags
constexpr uint32_t kOpenRead = 0x1, kOpenWrite = 0x2, kOpenAppend = 0x4, kOpenCreate = 0x200,
                   kOpenTruncate = 0x400;

class PhoneFiles {
 public:
  explicit PhoneFiles(std::filesystem::path folder22);

  // The phone path of a numbered folder (only 22 exists), as GetFolderPath answers it.
  static std::optional<std::u16string> folderPath(int number);

  // Maps a phone directory and a file name onto a host path inside folder 22. nullopt when the
  // result would leave it: "..", absolute host paths, other phone folders, links leading out.
  std::optional<std::filesystem::path> resolve(std::u16string_view dir,
                                               std::u16string_view name) const;
  // The same for a name relative to folder 22 ("grinzap/grinzap.ini").
  std::optional<std::filesystem::path> resolveRelative(std::string_view name) const;

  // Handles are >= 0; failures answer -1. 0x204 appends and creates the file when it is missing.
  int open(std::u16string_view dir, std::u16string_view name, uint32_t flags);
  int read(int handle, uint8_t* out, uint32_t count);
  int write(int handle, const uint8_t* in, uint32_t count);
  int close(int handle);
  std::optional<uint64_t> size(std::u16string_view dir, std::u16string_view name) const;
  std::vector<int> openHandles() const;
  std::string describe(int handle) const;  // the phone-visible name of an open file

  const std::filesystem::path& root() const { return root_; }

 private:
  struct Open { std::filesystem::path path; std::string name; uint32_t flags; uint64_t position; };
  std::filesystem::path root_;
  std::map<int, Open> open_;
  int nextHandle_ = 3;
};

// Text conversions between the phone's units and host strings.
std::string unitsToUtf8(std::u16string_view units);  // each unit as its code point
std::u16string utf8ToUnits(std::string_view utf8);   // code points above 0xFFFF become '?'

}  // namespace fw

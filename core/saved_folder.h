// The files of folder 22 as a saved state holds them: every regular file under the folder, by
// its path relative to the folder ('/' between names), with its bytes.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace fw {
class StateReader;
class StateWriter;
}  // namespace fw

namespace core {

struct SavedFile {
  std::string path;  // relative, '/' between names
  std::string bytes;
};

// A saved state holds folder 22's files up to this many bytes in all.
inline constexpr uint64_t kSavedFolderBytes = 256ull << 20;

// Throws std::runtime_error when a file cannot be read or the files are too large.
std::vector<SavedFile> readFolder(const std::filesystem::path& folder);
void saveFolder(fw::StateWriter& out, const std::vector<SavedFile>& files);
// Checks every path: relative, no empty, "." or ".." name, no NUL (StateError otherwise).
std::vector<SavedFile> loadFolder(fw::StateReader& in);
// Makes the folder hold exactly these files: each written whole (see fw::replaceFile) unless it
// holds those bytes already, then the files it holds that are not among them removed. Answers ""
// when done, else why not.
std::string writeFolder(const std::filesystem::path& folder, const std::vector<SavedFile>& files);

}  // namespace core

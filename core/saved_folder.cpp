/*
 * Carries the files of folder 22 between the disk and a saved state. On the way out, readFolder
 * gathers paths and bytes in memory and saveFolder writes them as one "fold" section. On the way
 * back, loadFolder checks that section and writeFolder makes the disk match it. The halves share
 * only the list in memory, and loadFolder touches no disk, so a bad section can be refused before
 * a file changes.
 */
#include "core/saved_folder.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>

#include "firmware/logic/files.h"
#include "firmware/logic/state_io.h"

namespace fs = std::filesystem;

namespace core {
namespace {

// Regular files only: links are not followed (one could lead out of the folder), and the
// temporaries of a replacement in progress are not the folder's own.
std::vector<fs::path> filesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // A missing folder gives an empty list, not an error.
  if (!fs::is_directory(folder, error)) return files;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
    if (fw::isReplacementTemporary(it->path())) continue;
    files.push_back(it->path());
  }
  if (error) throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
  return files;
}

// Goes name by name between the slashes: "a/../b" fails at its second name, "a//b" and "a/" at an
// empty one. A backslash is refused too, as some systems separate names with it.
bool soundPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::vector<SavedFile> readFolder(const fs::path& folder) {
  std::vector<SavedFile> saved;
  uint64_t total = 0;
  for (const fs::path& file : filesUnder(folder)) {
    // The room left shrinks with each file, so the limit holds for the sum: after 200 MiB the next
    // file may have 56 MiB.
    fw::WholeFile whole = fw::readRegularFile(file, kSavedFolderBytes - total);
    if (whole.problem == fw::WholeFile::kTooLarge)
      throw std::runtime_error("the files of folder 22 are more than a saved state holds (" +
                               std::to_string(kSavedFolderBytes >> 20) + " MiB)");
    if (whole.problem != fw::WholeFile::kRead) continue;  // gone or no longer a file meanwhile
    total += whole.bytes.size();
    saved.push_back({file.lexically_relative(folder).generic_string(), std::move(whole.bytes)});
  }
  // A directory is listed in no set order; sorting makes the same files give the same bytes in a
  // state.
  std::sort(saved.begin(), saved.end(), [](auto& a, auto& b) { return a.path < b.path; });
  return saved;
}

void saveFolder(fw::StateWriter& out, const std::vector<SavedFile>& files) {
  out.begin("fold");
  out.count(files.size());
  for (const SavedFile& file : files) {
    out.text(file.path);
    out.text(file.bytes);
  }
  out.end();
}

std::vector<SavedFile> loadFolder(fw::StateReader& in) {
  in.begin("fold");
  std::vector<SavedFile> files(in.count(8));
  std::set<std::string> seen;
  for (SavedFile& file : files) {
    file.path = in.text();
    if (!soundPath(file.path)) in.fail("a file of folder 22 has a name that would leave the folder");
    // Of two entries with one path, writeFolder would write the later over the earlier.
    if (!seen.insert(file.path).second) in.fail("a file of folder 22 is there twice");
    file.bytes = in.text();
  }
  in.end();
  return files;
}

std::string writeFolder(const fs::path& folder, const std::vector<SavedFile>& files) {
  // Spelled as folder / path, the way filesUnder spells what it finds under the same folder, so
  // the look-up before a removal matches.
  std::set<fs::path> kept;
  for (const SavedFile& file : files) {
    fs::path target = folder / fs::path(file.path);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return "cannot make " + target.parent_path().string() + ": " + error.message();
    kept.insert(target);
    // A file that holds these bytes already is left as it is (no write, no flush to the disk).
    fw::WholeFile now = fw::readRegularFile(target, file.bytes.size());
    if (now.problem == fw::WholeFile::kRead && now.bytes == file.bytes) continue;
    std::string why = fw::replaceFile(target, file.bytes);
    if (!why.empty()) return why;
  }
  try {
    for (const fs::path& file : filesUnder(folder)) {
      std::error_code error;
      // remove answers false without an error when the file is gone already, which is no failure
      // here.
      if (!kept.count(file) && !fs::remove(file, error) && error)
        return "cannot remove " + file.string() + ": " + error.message();
    }
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace core

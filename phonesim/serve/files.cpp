// Folder 22 for the page: listing, reading and writing, every name kept inside the sandbox.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "firmware/logic/files.h"

#include "phonesim/serve/session.h"
#include "phonesim/serve/versions.h"

namespace phonesim::serve {
namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kReadLimit = 16u << 20;      // larger files are not sent to the page
constexpr uintmax_t kSnapshotLimit = 1u << 20;   // folder 22 kept in the recording up to this size
constexpr size_t kNamePartMax = 255;              // bytes, as the host's file systems allow
constexpr size_t kNameMax = 1024;

// Goes by the extension in lower case, so "A.PNG" is a picture, and a name without an extension is
// binary.
std::string kindOf(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* text : {".ini", ".txt", ".cfg", ".conf", ".log", ".csv", ".md", ".scn", ".json", ".xml"})
    if (ext == text) return "text";
  for (const char* picture : {".png", ".jpg", ".jpeg", ".gif", ".bmp"})
    if (ext == picture) return "picture";
  return "binary";
}

// A file that cannot be opened gives an empty string, not an error, so callers that must tell the
// two apart check the file first.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Names a scenario line can carry: no control characters, quotes or backslashes.
bool writableName(const std::string& name) {
  // The bytes are compared as unsigned, so those of UTF-8 letters (0x80 and up) pass, and so do
  // spaces.
  return !name.empty() && std::none_of(name.begin(), name.end(), [](unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '"' || c == '\\';
  });
}

bool tooLong(const std::string& name) {
  if (name.size() > kNameMax) return true;
  size_t start = 0;
  // Checks each part that ends in a slash; the last part has none and is checked after the loop.
  // For "a/bb" the loop sees "a" and the return sees "bb".
  for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
    if (slash - start > kNamePartMax) return true;
  return name.size() - start > kNamePartMax;
}

}  // namespace

std::vector<std::pair<std::string, uintmax_t>> regularFiles(const fs::path& root) {
  std::vector<std::pair<std::string, uintmax_t>> found;
  std::error_code error;
  // An error while walking ends the walk, and what was found so far is still returned.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    // The link test is needed because is_regular_file() follows links and would accept a link to a
    // file.
    if (it->is_symlink(error) || !it->is_regular_file(error) || fw::isReplacementTemporary(it->path())) continue;
    found.emplace_back(fs::relative(it->path(), root, error).generic_string(), it->file_size(error));
  }
  // Directory order is unspecified; sorting by name gives the same list for the same files.
  std::sort(found.begin(), found.end());
  return found;
}

fs::path PhoneSession::sandboxed(const std::string& name) {
  if (!writableName(name)) throw RequestError(400, "a file name holds no control characters, quotes or backslashes");
  // Only the first 40 bytes of the name go into the message, which would otherwise grow with it.
  if (tooLong(name))
    throw RequestError(400, "file name '" + name.substr(0, 40) + "…' is too long (at most " + std::to_string(kNamePartMax) +
                                " bytes between slashes, " + std::to_string(kNameMax) + " in all)");
  auto path = phone().folder22Path(name);
  if (!path) throw RequestError(403, "file name '" + name + "' leaves folder 22");
  return *path;
}

fw::Json PhoneSession::files() {
  fw::Json list = fw::Json::array();
  for (auto& [name, size] : regularFiles(phone().folder22()))
    list.push_back({{"name", name}, {"size", size}, {"kind", kindOf(name)}, {"version", versionOf(name, size)}});
  return list;
}

// A file's digest is kept while its inode, size and change time stay the same (a replacement is
// a new inode), so a list sent after every write reads only the files that changed.
std::string PhoneSession::versionOf(const std::string& name, uintmax_t size) {
  // Files too large to show are never edited: their size stands for their version.
  if (size > kReadLimit) return "size-" + std::to_string(size);
  const fs::path path = fs::path(phone().folder22()) / name;
  struct stat info {};
  // The file may have vanished since it was listed. The version is then that of whatever slurp()
  // still gets, and nothing is cached for the name.
  if (::stat(path.c_str(), &info) != 0) return contentVersion(slurp(path));
  const FileStamp stamp{uint64_t(info.st_ino), uint64_t(info.st_size),
                        int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
  // A fresh entry has no digest yet, so it is filled whatever its stamp. The stamp was taken
  // before the content is read, so a write that changes it afterwards is noticed at the next call.
  auto [it, fresh] = versions_.try_emplace(name);
  if (fresh || !(it->second.stamp == stamp)) it->second = {stamp, contentVersion(slurp(path))};
  return it->second.version;
}

std::string PhoneSession::readFile(const std::string& name) {
  fs::path path = sandboxed(name);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw RequestError(404, "no file '" + name + "' in folder 22");
  // The size is checked before reading, so a huge file is never loaded just to be refused.
  if (fs::file_size(path, error) > kReadLimit) throw RequestError(413, "'" + name + "' is too large to show");
  return slurp(path);
}

void PhoneSession::writeFile(const std::string& name, const std::string& bytes, const std::optional<std::string>& expected) {
  fs::path path = sandboxed(name);
  std::error_code error;
  if (fs::is_directory(path, error)) throw RequestError(409, "'" + name + "' is a folder");
  // Without an expected version the write goes ahead whatever is there. With one, the digest of
  // the bytes on disk now must equal it, and a missing file counts as "none". The exception
  // carries the current version back to the caller.
  if (expected) {
    bool there = fs::is_regular_file(path, error) && fs::file_size(path, error) <= kReadLimit;
    std::string now = there ? contentVersion(slurp(path)) : "none";
    if (now != *expected)
      throw VersionConflict("'" + name + "' changed in folder 22 since it was read: " +
                                (there ? "saving now would replace that change" : "it is no longer there"),
                            now);
  }
  // The upload becomes a `file` command and is run like a line of a scenario. Printing and parsing
  // give the bytes back exactly; "upload" is just the file name that errors would show.
  auto commands = parseScenario(fileCommandText(name, bytes), "upload");
  try {
    runLine(commands.at(0));
  } catch (const ScenarioError& e) {  // the disk is full or refuses it: the old content stays
    throw RequestError(507, e.message);
  }
}

void PhoneSession::removeFile(const std::string& name) {
  fs::path path = sandboxed(name);
  std::error_code error;
  // symlink_status() looks at the path itself and not at a link's target, so a link counts as no
  // file here, just as the listing leaves links out.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) throw RequestError(404, "no file '" + name + "' in folder 22");
  Command remove;
  remove.name = "remove";
  remove.args.push_back(Word{name, false});
  // Printed and parsed again rather than run directly, so the command that runs is one a scenario
  // line can express, even for a name with spaces.
  runLine(parseScenario(commandHead(remove), "remove").at(0));
}

void PhoneSession::takeStartFolder() {
  auto found = regularFiles(phone().folder22());
  start_ = {phone().now(), {}, 0, true};
  for (auto& entry : found) start_.bytes += entry.second;
  // The sizes are summed before any content is read, so a folder over the limit costs no reading.
  // Exactly 1 MiB (1048576 bytes) is still kept; one byte more keeps just the total, which
  // folderSnapshot() reports.
  start_.whole = start_.bytes <= kSnapshotLimit;
  for (auto& [name, size] : found) {
    auto path = phone().folder22Path(name);
    if (path && start_.whole) start_.files.emplace_back(name, slurp(*path));
  }
}

// The result is the beginning of a scenario: notes as '#' comments, then a `file` command for each
// kept file, which rebuilds the folder before the recorded commands run.
std::string PhoneSession::folderSnapshot() {
  std::string text = "# Recorded by phonesim serve; replay it with: phonesim run FILE\n";
  if (!start_.whole)
    return text + "# Folder 22 held " + std::to_string(start_.bytes) +
           " bytes at the start, too many to keep here: replay with --folder22 set to a copy of it.\n";
  text += "\n# Folder 22 as it was at the start\n";
  for (auto& [name, bytes] : start_.files)
    if (writableName(name)) text += fileCommandText(name, bytes) + "\n";
  return text + "\n# What was done\n";
}

}  // namespace phonesim::serve

/*
 * Gives the phone numbered handles on files in folder 22, which is a folder on the host. Names go
 * through resolve, which follows links and refuses what ends outside the root. A handle opened
 * only to write, with truncation, fills a temporary beside the target, and close renames it over
 * the target unless a write fell short; other handles work on the file itself. save and load carry
 * the open handles along, with the content of unfinished temporaries. replaceFile and
 * readRegularFile handle whole host files and take any path.
 */
#include "firmware/logic/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fw {
namespace fs = std::filesystem;
namespace {

// Appends the '/'-separated parts of a phone path to host. Empty and "." parts are skipped;
// "..", NUL and backslash refuse the whole path. Answers how many parts were appended.
std::optional<int> appendParts(fs::path& host, std::u16string_view phone) {
  // For example "a//./b" appends a and b and answers 2, while "." appends nothing and answers 0.
  int appended = 0;
  while (!phone.empty()) {
    const size_t slash = phone.find(u'/');
    const std::u16string_view part = phone.substr(0, slash);
    phone = slash == std::u16string_view::npos ? std::u16string_view() : phone.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    // The length 2 is given because the literal begins with NUL; without it the view would end
    // there and be empty.
    if (part == u".." || part.find_first_of(std::u16string_view(u"\0\\", 2)) != part.npos) {
      return std::nullopt;
    }
    // A part holds no slash, so this can only append; an absolute path here would replace host.
    host /= unitsToUtf8(part);
    ++appended;
  }
  return appended;
}

// Compares whole parts, so both paths must already be canonical. Against /r/22, the path /r/221/a
// gives ../221/a and is refused, where a plain prefix test would let it pass. The root itself
// counts as inside.
bool isInside(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// A link whose target is missing is not followed by weakly_canonical, but creating the file
// would follow it; so the missing part of a resolved path must hold no links.
bool missingPartHasLink(fs::path path, const fs::path& root) {
  std::error_code error;
  while (path != root && path.has_relative_path()) {
    // status follows links and symlink_status does not, so a link with a missing target fails the
    // first test and meets the second. The walk up ends at the first part that exists, since
    // weakly_canonical has resolved everything from there up.
    if (fs::exists(fs::status(path, error))) return false;
    if (fs::is_symlink(fs::symlink_status(path, error))) return true;
    path = path.parent_path();
  }
  return false;
}

// Made absolute first, so a later change of the working directory does not move the folder. When
// links cannot be resolved, the path is only tidied as text.
fs::path canonicalOrNormal(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  fs::path canonical = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : canonical;
}

// Writes all of bytes to fd, retrying short writes; false with errno set when it cannot.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    // Without this a write that keeps answering 0 would loop forever; errno is set because callers
    // report it.
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(size_t(put));
  }
  return true;
}

// A bare file name has an empty parent, which cannot be opened as a folder.
fs::path folderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// A fresh file beside path to write its new content in, with the old file's permissions (or
// those a new file gets); -1 with errno set when the folder refuses it.
// The host's open flags for a phone open's read, write and append. Non-blocking, so that a named
// pipe put in the folder cannot stall the phone; the type check after the open keeps everything
// but regular files out.
int hostOpenFlags(uint32_t flags) {
  // Append counts as writing even without kOpenWrite, so read with append gives O_RDWR and
  // O_APPEND. Creating and truncating are left to open to add: load uses these flags as they are,
  // and must neither create nor empty a file.
  const bool reads = flags & kOpenRead, writes = flags & (kOpenWrite | kOpenAppend);
  return (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
         (flags & kOpenAppend ? O_APPEND : 0);
}

// The temporary lies in the target's own folder because rename works only within one file system.
// For a.txt the name is .a.txt. and six characters picked by mkostemp, the shape
// isReplacementTemporary looks for.
int openTemporary(const fs::path& path, fs::path& temporary) {
  // Named after the file, cut short so that the longest name a folder takes still leaves room.
  std::string name = (folderOf(path) / ("." + path.filename().string().substr(0, 64) + ".XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  temporary = name;
  struct stat old {};
  mode_t mode;
  // mkostemp makes the file private to its user, so the rename would otherwise change the
  // permissions of the file it replaces.
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. A mask of 077 turns 0644
    // into 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0644 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    // Kept aside because close and unlink may overwrite errno.
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

// Flushes and closes fd, then renames temporary over path; on failure the temporary is removed
// and the answer is the errno, else 0.
int finishTemporary(int fd, const fs::path& temporary, const fs::path& path) {
  // Flushed before the rename, so that after a crash path does not name content that never reached
  // the disk. The first error is the one answered.
  int error = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  // The rename itself reaches the disk once the folder is flushed.
  const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // By now path holds the new content, so the answer is 0 whether or not the folder can be
  // flushed.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace

// Goes by the shape of the name alone: a leading dot, at least one character, then a dot with six
// characters after it. In .a.txt.Ab12Cd, 13 long, the last dot is at 6, which is 13 - 7.
bool isReplacementTemporary(const fs::path& path) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  return name.size() > 8 && name[0] == '.' && dot != 0 && dot == name.size() - 7;
}

// Answers an empty string on success, else a message. Until the rename path keeps its old content,
// so a failed write does not harm it.
std::string replaceFile(const fs::path& path, std::string_view bytes) {
  fs::path temporary;
  const int fd = openTemporary(path, temporary);
  if (fd < 0) return "cannot write " + path.string() + ": " + std::strerror(errno);
  if (!writeAll(fd, bytes)) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return "cannot write " + path.string() + ": " + std::strerror(error);
  }
  const int error = finishTemporary(fd, temporary, path);
  return error ? "cannot write " + path.string() + ": " + std::strerror(error) : "";
}



WholeFile readRegularFile(const fs::path& path, uint64_t maxBytes) {
  WholeFile file;
  // Non-blocking, so that opening a named pipe returns at once. Type and size are then taken from
  // the descriptor, so they belong to the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    file.problem = WholeFile::kUnreadable;
    file.why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.problem = WholeFile::kNotRegular;
  } else if (uint64_t(info.st_size) > maxBytes) {
    file.problem = WholeFile::kTooLarge;
    file.size = uint64_t(info.st_size);
  } else {
    // Never more than the size checked, should the file grow while it is read.
    file.bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < file.bytes.size()) {
      const ssize_t got = ::read(fd, file.bytes.data() + done, file.bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        file.problem = WholeFile::kUnreadable;
        file.why = std::strerror(errno);
        break;
      }
      // The file shrank after its size was taken; bytes is cut to what was read, and this is no
      // problem.
      if (got == 0) break;
      done += size_t(got);
    }
    file.bytes.resize(done);
  }
  ::close(fd);
  return file;
}

// The moved-from descriptor is left at -1, so only one destructor closes the file.
PhoneFiles::Descriptor::Descriptor(Descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

PhoneFiles::Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

PhoneFiles::PhoneFiles(fs::path folder22) : root_(canonicalOrNormal(folder22)) {}

// Goes through close, so finished replacements still take their place, unlike in dropAll.
// openHandles answers a copy, which matters because close erases from open_.
PhoneFiles::~PhoneFiles() {
  for (int handle : openHandles()) close(handle);
}

std::optional<std::u16string> PhoneFiles::folderPath(int number) {
  if (number != 22) return std::nullopt;
  return std::u16string(kFolder22Path);
}

std::optional<fs::path> PhoneFiles::resolve(std::u16string_view dir,
                                            std::u16string_view name) const {
  if (!dir.starts_with(kFolder22Path)) return std::nullopt;
  const std::u16string_view subFolder = dir.substr(kFolder22Path.size());
  // What follows the folder's path must start a new part; otherwise a sibling whose name merely
  // begins the same would pass.
  if (!subFolder.empty() && subFolder.front() != u'/') return std::nullopt;
  if (name.empty() || name.front() == u'/') return std::nullopt;

  fs::path lexical = root_;
  const auto folderParts = appendParts(lexical, subFolder);
  const auto nameParts = appendParts(lexical, name);
  // A name such as "." adds no part and would mean the folder itself.
  if (!folderParts || !nameParts || *nameParts == 0) return std::nullopt;

  std::error_code error;
  // Resolved anew on each call, since the folder may have been created or become a link after
  // construction, and isInside needs both paths in the same form.
  const fs::path root = fs::weakly_canonical(root_, error);
  if (error) return std::nullopt;
  fs::path resolved = fs::weakly_canonical(lexical, error);
  if (error || !isInside(resolved, root) || missingPartHasLink(resolved, root)) {
    return std::nullopt;
  }
  return resolved;
}

std::optional<fs::path> PhoneFiles::resolveRelative(std::string_view name) const {
  return resolve(kFolder22Path, utf8ToUnits(name));
}

int PhoneFiles::open(std::u16string_view dir, std::u16string_view name, uint32_t flags,
                     ModuleId owner) {
  const bool reads = flags & kOpenRead;
  const bool writes = flags & (kOpenWrite | kOpenAppend);
  // Handles count up from nextHandle_, and the last int is refused so that the increment cannot
  // overflow.
  if ((!reads && !writes) || nextHandle_ == INT_MAX) return -1;
  const auto path = resolve(dir, name);
  if (!path) return -1;

  int hostFlags = hostOpenFlags(flags);
  if (flags & kOpenCreate) hostFlags |= O_CREAT;
  if (writes && (flags & kOpenTruncate)) hostFlags |= O_TRUNC;

  fs::path temporary;
  // Only a pure overwrite goes through a temporary. With reading or append as well, the file
  // itself is opened, and truncated at once if asked.
  if (writes && !reads && !(flags & kOpenAppend) && (flags & kOpenTruncate)) {
    // Replaces the file whole: the file as it is must be regular, or missing with 0x200.
    struct stat old {};
    if (::lstat(path->c_str(), &old) == 0 ? !S_ISREG(old.st_mode) : (errno != ENOENT || !(flags & kOpenCreate)))
      return -1;
    // Marks that openTemporary is to be used below; path keeps its old content until close.
    hostFlags = -1;
  }
  Descriptor file(hostFlags < 0 ? openTemporary(*path, temporary) : ::open(path->c_str(), hostFlags, 0644));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;

  // Trailing slashes of dir are dropped so that one slash joins it to name. load takes this text
  // apart again, so it must begin with folder 22's path and a slash.
  std::u16string phonePath(dir);
  while (phonePath.ends_with(u'/')) phonePath.pop_back();
  phonePath += u'/';
  phonePath += name;
  const int handle = nextHandle_++;
  open_.emplace(handle, Open{std::move(file), unitsToUtf8(phonePath), flags, owner,
                             temporary.empty() ? fs::path() : *path, temporary});
  return handle;
}

PhoneFiles::Open* PhoneFiles::find(int handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

int PhoneFiles::read(int handle, uint8_t* out, uint32_t count) {
  Open* file = find(handle);
  if (!file || !(file->flags & kOpenRead) || (!out && count != 0)) return -1;
  // The count is answered as an int, with -1 for failure, so no more than INT_MAX is read at a
  // time.
  const size_t wanted = std::min<uint32_t>(count, INT_MAX);
  size_t done = 0;
  while (done < wanted) {
    const ssize_t got = ::read(file->file.get(), out + done, wanted - done);
    if (got < 0 && errno == EINTR) continue;
    // Bytes already read are answered before an error is; 0 means the end of the file.
    if (got < 0) return done > 0 ? static_cast<int>(done) : -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int>(done);
}

// growth carries the bytes the file may still grow by in, and the growth of this write out; null
// sets no limit. In a 100-byte file at position 90, writing 30 ends at 120 and grows it by 20.
// With 15 allowed, nothing is written and growth is left as it was.
int PhoneFiles::write(int handle, const uint8_t* in, uint32_t count, uint64_t* growth) {
  Open* file = find(handle);
  if (!file || !(file->flags & (kOpenWrite | kOpenAppend)) || (!in && count != 0)) return -1;
  const size_t wanted = std::min<uint32_t>(count, INT_MAX);
  struct stat info {};
  // Append writes at the end whatever the position, so the size is used for it below.
  const off_t at = (file->flags & kOpenAppend) ? 0 : ::lseek(file->file.get(), 0, SEEK_CUR);
  if (::fstat(file->file.get(), &info) != 0 || at < 0) return -1;
  const uint64_t end = uint64_t((file->flags & kOpenAppend) ? info.st_size : at) + wanted;
  const uint64_t grows = end > uint64_t(info.st_size) ? end - uint64_t(info.st_size) : 0;
  if (growth && grows > *growth) {
    file->torn = true;  // a replacement that fell short: the old content stays at close
    return -1;
  }
  if (growth) *growth = grows;
  size_t done = 0;
  while (done < wanted) {
    const ssize_t put = ::write(file->file.get(), in + done, wanted - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      file->torn = true;
      return done > 0 ? static_cast<int>(done) : -1;
    }
    done += static_cast<size_t>(put);
  }
  return static_cast<int>(done);
}

int PhoneFiles::close(int handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return -1;
  // Taken out of the table first, so the handle is gone whatever the outcome.
  Open file = std::move(it->second);
  open_.erase(it);
  if (file.temporary.empty()) return 0;
  if (file.torn) {
    ::unlink(file.temporary.c_str());
    return -1;
  }
  // finishTemporary closes the descriptor itself, so it is handed over to avoid closing it twice.
  return finishTemporary(file.file.release(), file.temporary, file.replaces) == 0 ? 0 : -1;
}

// Looks at the file in the folder, so while a replacement is being written this is still the old
// content's size.
std::optional<uint64_t> PhoneFiles::size(std::u16string_view dir, std::u16string_view name) const {
  const auto path = resolve(dir, name);
  if (!path) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(*path, error)) return std::nullopt;
  const uintmax_t bytes = fs::file_size(*path, error);
  if (error) return std::nullopt;
  return bytes;
}

std::vector<int> PhoneFiles::openHandles() const {
  std::vector<int> handles;
  for (const auto& [handle, file] : open_) handles.push_back(handle);
  return handles;
}

std::vector<int> PhoneFiles::ownedBy(ModuleId owner) const {
  std::vector<int> handles;
  for (const auto& [handle, file] : open_)
    if (file.owner == owner) handles.push_back(handle);
  return handles;
}

bool PhoneFiles::owns(ModuleId owner, int handle) const {
  const auto it = open_.find(handle);
  return it != open_.end() && it->second.owner == owner;
}

std::string PhoneFiles::describe(int handle) const {
  const auto it = open_.find(handle);
  return it == open_.end() ? std::string() : it->second.phonePath;
}

void PhoneFiles::save(StateWriter& out) const {
  out.begin("file");
  out.i32(nextHandle_);
  out.count(open_.size());
  for (const auto& [handle, file] : open_) {
    out.i32(handle);
    out.text(file.phonePath);
    out.u32(file.flags);
    out.i32(file.owner);
    out.boolean(file.torn);
    out.u64(uint64_t(std::max<off_t>(0, ::lseek(file.file.get(), 0, SEEK_CUR))));
    out.boolean(!file.temporary.empty());
    // Other files keep their content in the folder, but a temporary's bytes exist nowhere else and
    // go into the saved state.
    if (file.temporary.empty()) continue;
    struct stat info {};
    std::vector<uint8_t> written(::fstat(file.file.get(), &info) == 0 ? size_t(info.st_size) : 0);
    size_t done = 0;
    while (done < written.size()) {
      // pread leaves the position alone, so the phone can go on writing after a save. Reading
      // works although the handle is write-only, since mkostemp opens for both.
      const ssize_t got = ::pread(file.file.get(), written.data() + done, written.size() - done, off_t(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += size_t(got);
    }
    written.resize(done);
    out.bytes(written);
  }
  out.end();
}

// Unfinished replacements are thrown away and their targets keep the old content; clear then
// closes the descriptors.
void PhoneFiles::dropAll() {
  for (auto& [handle, file] : open_)
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
  open_.clear();
}

void PhoneFiles::load(StateReader& in) {
  in.begin("file");
  dropAll();
  const int next = in.i32();
  for (size_t n = in.count(30); n > 0; --n) {
    const int handle = in.i32();
    std::string phonePath = in.text();
    const uint32_t flags = in.u32();
    const ModuleId owner = in.i32();
    const bool torn = in.boolean();
    const uint64_t position = in.u64();
    const bool replacing = in.boolean();
    std::vector<uint8_t> written;
    if (replacing) written = in.bytes();
    const std::u16string units = utf8ToUnits(phonePath);
    const bool reads = flags & kOpenRead, writes = flags & (kOpenWrite | kOpenAppend);
    std::optional<fs::path> path;
    if (units.starts_with(kFolder22Path) && units.size() > kFolder22Path.size() && units[kFolder22Path.size()] == u'/')
      path = resolve(kFolder22Path, std::u16string_view(units).substr(kFolder22Path.size() + 1));
    // The path has passed resolve again, under the same rules as in open. A handle must lie below
    // next, or a later open could give out the same number, and the position must fit a signed
    // offset.
    if (!path || (!reads && !writes) || handle < 0 || handle >= next || open_.contains(handle) || position > INT64_MAX)
      in.fail("an open file is not one of folder 22's: " + phonePath);
    fs::path temporary;
    int fd;
    if (replacing) {
      // The replacement starts over in a new temporary filled with the saved bytes; the seek below
      // then puts the position back, which may not be the end.
      fd = openTemporary(*path, temporary);
      if (fd >= 0 && !writeAll(fd, std::string_view(reinterpret_cast<const char*>(written.data()), written.size()))) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fd = -1;
      }
    } else {
      // The file must still exist, as nothing here creates it.
      fd = ::open(path->c_str(), hostOpenFlags(flags));
    }
    Descriptor file(fd);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::lseek(fd, off_t(position), SEEK_SET) < 0) {
      if (!temporary.empty()) ::unlink(temporary.c_str());
      in.fail("an open file cannot be opened again: " + phonePath);
    }
    open_.emplace(handle, Open{std::move(file), std::move(phonePath), flags, owner,
                               replacing ? *path : fs::path(), temporary, torn});
  }
  in.end();
  nextHandle_ = next;
}

}  // namespace fw

// The phone's file system: folder 22 as a host folder, every path kept inside it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "firmware/logic/module_id.h"
#include "firmware/logic/state_io.h"
#include "firmware/logic/text_units.h"

namespace fw {

// FileOpen flags
constexpr uint32_t kOpenRead = 0x1, kOpenWrite = 0x2, kOpenAppend = 0x4, kOpenCreate = 0x200,
                   kOpenTruncate = 0x400;

// The phone path of folder 22, the only numbered folder there is.
inline constexpr std::u16string_view kFolder22Path = u"/phone/user/folder22";

// Replaces the whole content of the host file at path: written to a fresh file beside it, flushed
// to the disk and renamed over it, so a reader (or a kill) sees the old content or the new, never
// a part. The old file's permissions are kept. Answers "" when done, else why not (a full disk,
// no permission, a folder in the way); then the old content is still there and nothing is left.
std::string replaceFile(const std::filesystem::path& path, std::string_view bytes);

// A name of the temporary that a replacement writes in before it takes the file's place
// (".NAME.XXXXXX"): not a file of folder 22's own, so lists of its files leave it out.
bool isReplacementTemporary(const std::filesystem::path& path);

// A host file read whole, opened without blocking (a named pipe cannot stall the open) and read
// only when it is a regular file of at most maxBytes; /dev/zero, pipes and folders are refused.
struct WholeFile {
  enum Problem { kRead, kUnreadable, kNotRegular, kTooLarge } problem = kRead;
  std::string bytes;
  std::string why;     // for kUnreadable, the system's reason
  uint64_t size = 0;   // for kTooLarge
};
WholeFile readRegularFile(const std::filesystem::path& path, uint64_t maxBytes);

class PhoneFiles {
 public:
  explicit PhoneFiles(std::filesystem::path folder22);
  ~PhoneFiles();  // closes what is still open (replacements are finished)
  PhoneFiles(const PhoneFiles&) = delete;
  PhoneFiles& operator=(const PhoneFiles&) = delete;

  // The phone path of a numbered folder (only 22 exists), as GetFolderPath answers it.
  static std::optional<std::u16string> folderPath(int number);

  // Maps a phone directory (folder 22's path or a sub-folder of it) and a file name (which may
  // hold sub-folders) onto a host path inside folder 22, with every link resolved. nullopt for
  // other phone folders, "..", absolute names, NUL or backslash in a name, and results that a
  // link would take out of folder 22.
  std::optional<std::filesystem::path> resolve(std::u16string_view dir,
                                               std::u16string_view name) const;
  // The same for a name relative to folder 22 ("grinzap/grinzap.ini").
  std::optional<std::filesystem::path> resolveRelative(std::string_view name) const;

  // Handles are >= 0 and never reused; failures answer -1, and nothing here throws. Only regular
  // files open. 0x204 appends and creates the file when it is missing; without 0x200 a missing
  // file does not open; 0x400 empties a file opened for writing. The handle belongs to owner.
  // A write-only open with 0x400 (no append) replaces the file whole: its writes go to a
  // temporary beside it, which close flushes and renames over it; until then the file keeps
  // its old content, and a close after a write fell short (a full disk), or that cannot finish
  // the replacement, answers -1 and keeps it.
  int open(std::u16string_view dir, std::u16string_view name, uint32_t flags,
           ModuleId owner = kFirmware);
  // Bytes read or written at the file's position (append mode writes at its end), or -1.
  int read(int handle, uint8_t* out, uint32_t count);
  // Given growth, a write that would grow the file by more than *growth bytes writes nothing and
  // answers -1 (a full phone); otherwise *growth becomes the bytes by which it grows the file.
  int write(int handle, const uint8_t* in, uint32_t count, uint64_t* growth = nullptr);
  int close(int handle);  // 0, or -1 for a handle that is not open (or a replacement that failed)
  // The size of a regular file; nullopt for anything else or a path that does not resolve.
  std::optional<uint64_t> size(std::u16string_view dir, std::u16string_view name) const;
  std::vector<int> openHandles() const;
  std::vector<int> ownedBy(ModuleId owner) const;  // the open handles of owner
  bool owns(ModuleId owner, int handle) const;     // handle is open and belongs to owner
  std::string describe(int handle) const;  // the phone path of an open file, "" for none

  const std::filesystem::path& root() const { return root_; }

  // The open files: which file, where in it, how it was opened; a replacing open with what it
  // has written so far. load lets go of what this phone had open (a replacement it had begun is
  // dropped, not finished) and opens the saved files again in folder 22; a file that is gone
  // refuses the load.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  class Descriptor {
   public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

   private:
    int fd_;
  };
  struct Open {
    Descriptor file;
    std::string phonePath;
    uint32_t flags;
    ModuleId owner;
    std::filesystem::path replaces, temporary;  // a replacing open: the file, and where it is written
    bool torn = false;  // a write to the temporary fell short: the close keeps the old file
  };
  Open* find(int handle);
  void dropAll();  // closes every file, finishing no replacement

  std::filesystem::path root_;
  std::map<int, Open> open_;
  int nextHandle_ = 3;
};

}  // namespace fw

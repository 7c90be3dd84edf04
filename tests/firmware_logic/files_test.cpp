/*
 * Runs the phone's file store against a real temporary directory on the host. The tests of
 * PhoneFiles act through phone-side paths and integer handles, then check the outcome with plain
 * streams and std::filesystem. A handle carries a position and access rights from open to close,
 * and a write-only open that truncates shows its effect only at the close. The full-disk cases do
 * their writing in a forked child under a small file size limit; the parent then looks at what is
 * left in the same directory. Other cases call replaceFile, readRegularFile and
 * isReplacementTemporary directly.
 */
#include "firmware/logic/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include <fstream>
#include <sstream>

namespace fw {
namespace {
namespace fs = std::filesystem;

// The phone-side path, which PhoneFiles takes as a folder; the host directory behind it is base_ /
// "folder22", which the std::filesystem checks use.
const std::u16string kFolder(kFolder22Path);
const std::u16string kGrinzap = kFolder + u"/grinzap";

// A folder 22 with a sub-folder, and a sibling folder outside it that holds a secret.
class PhoneFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "phonefilesXXXXXX";
    // mkdtemp fills in the XXXXXX inside the buffer itself, so base_ may be taken from pattern
    // only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    fs::create_directories(base_ / "folder22" / "grinzap");
    fs::create_directories(base_ / "outside");
    put(base_ / "outside" / "secret.txt", "secret");
    // These 16 bytes are what later tests compare against, by content and by size, so a change
    // here has to be carried over to them.
    put(base_ / "folder22" / "grinzap" / "grinzap.ini", "[KILL1_KEY]0x10;");
    files_.emplace(base_ / "folder22");
  }
  void TearDown() override {
    // Destroying the store finishes replacing opens that are still open, which writes into the
    // folder, so it has to happen before the tree is removed.
    files_.reset();
    fs::remove_all(base_);
  }

  static void put(const fs::path& path, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are on the host before
    // put returns. An existing file is emptied first.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path inFolder(const std::string& name) const { return base_ / "folder22" / name; }
  // Makes a single write call and returns its answer, the count written or -1; a short write is
  // not retried.
  int writeAll(int handle, std::string_view bytes) {
    return files().write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Makes one read of at most count bytes. A refusal gives "<failed>", so a test can tell it from
  // end of file, which gives an empty string.
  std::string readAll(int handle, uint32_t count = 256) {
    std::string buffer(count, '\0');
    const int got = files().read(handle, reinterpret_cast<uint8_t*>(buffer.data()), count);
    return got < 0 ? "<failed>" : buffer.substr(0, got);
  }
  PhoneFiles& files() { return *files_; }

  fs::path base_;
  // Optional so that SetUp can build it once the folder exists, and so that a test can end the
  // store early and look at what it leaves.
  std::optional<PhoneFiles> files_;
};

TEST_F(PhoneFilesTest, FolderPathIsOnlyForFolder22) {
  EXPECT_EQ(PhoneFiles::folderPath(22), kFolder);
  EXPECT_EQ(PhoneFiles::folderPath(21), std::nullopt);
  EXPECT_EQ(PhoneFiles::folderPath(0), std::nullopt);
}

TEST_F(PhoneFilesTest, ResolvesFilesAndSubFoldersInsideFolder22) {
  // Made canonical because resolve answers with links followed, and the temporary directory may
  // itself be reached through a link.
  const fs::path ini = fs::canonical(inFolder("grinzap/grinzap.ini"));
  EXPECT_EQ(files().resolve(kGrinzap, u"grinzap.ini"), ini);
  EXPECT_EQ(files().resolve(kFolder, u"grinzap/grinzap.ini"), ini);
  // A trailing slash on the folder, a leading "./" and a doubled slash all come down to the same
  // file.
  EXPECT_EQ(files().resolve(kFolder + u"/", u"./grinzap//grinzap.ini"), ini);
  EXPECT_EQ(files().resolveRelative("grinzap/grinzap.ini"), ini);
  // a file that does not exist yet still has its place
  EXPECT_EQ(files().resolve(kFolder, u"hscores.txt"),
            fs::canonical(base_ / "folder22") / "hscores.txt");
  // a link that stays inside is followed
  fs::create_symlink("grinzap/grinzap.ini", inFolder("alias.ini"));
  EXPECT_EQ(files().resolve(kFolder, u"alias.ini"), ini);
  const int handle = files().open(kFolder, u"alias.ini", kOpenRead);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(readAll(handle), "[KILL1_KEY]0x10;");
  EXPECT_EQ(files().close(handle), 0);
}

TEST_F(PhoneFilesTest, SandboxRefusesEveryWayOut) {
  fs::create_symlink(base_ / "outside", inFolder("out"));
  fs::create_symlink(base_ / "outside" / "secret.txt", inFolder("link.txt"));
  // A relative link target counts from the folder holding the link, so this one climbs from
  // folder22 to its sibling.
  fs::create_symlink("../outside/secret.txt", inFolder("relative_link.txt"));
  // The target does not exist yet, so an open that creates and follows the link would make new.txt
  // outside; the check after the loop looks for it.
  fs::create_symlink(base_ / "outside" / "new.txt", inFolder("ghost.txt"));  // dangling
  const std::u16string absoluteOutside = fs::path(base_ / "outside").u16string();
  // Folder and name are tried apart because either one can lead out. The folder22x row catches a
  // bare prefix comparison, which would take it for folder22. The row ending in a NUL catches a
  // name cut at its first zero, which would pass as hscores.txt.
  const struct {
    std::u16string dir;
    std::u16string name;
  } attempts[] = {
      {kFolder, u"../outside/secret.txt"},
      {kFolder, u"grinzap/../../outside/secret.txt"},
      {kGrinzap, u"../grinzap.ini"},  // ".." is refused even when it would stay inside
      {kFolder + u"/..", u"outside/secret.txt"},
      {kFolder, u"/etc/passwd"},
      {kFolder, fs::path(base_ / "outside" / "secret.txt").u16string()},
      {absoluteOutside, u"secret.txt"},
      {u"/etc", u"passwd"},
      {u"/phone/user/folder21", u"secret.txt"},
      {u"/phone/user/folder22x", u"secret.txt"},
      {u"", u"grinzap/grinzap.ini"},
      {kFolder, u"..\\outside\\secret.txt"},
      {kFolder, u"grinzap\\grinzap.ini"},
      {kFolder, u"hscores.txt" + std::u16string(1, u'\0')},
      {kFolder, u""},
      {kFolder, u"."},
      {kFolder, u"out/secret.txt"},
      {kFolder + u"/out", u"secret.txt"},
      {kFolder, u"link.txt"},
      {kFolder, u"relative_link.txt"},
      {kFolder, u"ghost.txt"},
  };
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(unitsToUtf8(attempt.dir) + " + " + unitsToUtf8(attempt.name));
    EXPECT_EQ(files().resolve(attempt.dir, attempt.name), std::nullopt);
    EXPECT_EQ(files().open(attempt.dir, attempt.name, kOpenRead), -1);
    // The creating open is tried as well as the reading one, since it could leave a file behind
    // even where nothing exists to be read.
    EXPECT_EQ(files().open(attempt.dir, attempt.name, kOpenCreate | kOpenAppend), -1);
    EXPECT_EQ(files().size(attempt.dir, attempt.name), std::nullopt);
  }
  EXPECT_FALSE(fs::exists(base_ / "outside" / "new.txt")) << "a dangling link was followed";
  EXPECT_EQ(contents(base_ / "outside" / "secret.txt"), "secret");
  // A refused open must not leave a handle in the table.
  EXPECT_TRUE(files().openHandles().empty());
}

TEST_F(PhoneFilesTest, ReadOfAMissingFileFailsAndCreatesNothing) {
  EXPECT_EQ(files().open(kFolder, u"Noctavo.ini", kOpenRead), -1);
  // Write or append access alone does not bring a file into being; that takes kOpenCreate.
  EXPECT_EQ(files().open(kFolder, u"Noctavo.ini", kOpenWrite), -1);
  EXPECT_EQ(files().open(kFolder, u"Noctavo.ini", kOpenAppend), -1);
  EXPECT_FALSE(fs::exists(inFolder("Noctavo.ini")));
  EXPECT_EQ(files().open(kFolder, u"Noctavo.ini", kOpenCreate), -1) << "no access asked for";
  EXPECT_EQ(files().open(kFolder, u"grinzap", kOpenRead), -1) << "a directory is no file";
  EXPECT_EQ(files().open(kFolder, u"grinzap", kOpenWrite | kOpenCreate), -1);
}

TEST_F(PhoneFilesTest, CreateAppendKeepsEarlierRecords) {
  for (std::string_view record : {"Ann - 07", "Ann - 123"}) {
    // The same flags serve both passes: the first creates the file, the second finds it and adds
    // at its end.
    const int handle = files().open(kFolder, u"hscores.txt", 0x204);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(writeAll(handle, record), static_cast<int>(record.size()));
    EXPECT_EQ(files().close(handle), 0);
  }
  EXPECT_EQ(contents(inFolder("hscores.txt")), "Ann - 07Ann - 123");
  // The first record has 8 bytes and the second 9, with nothing put between them.
  EXPECT_EQ(files().size(kFolder, u"hscores.txt"), 17u);
}

TEST_F(PhoneFilesTest, TruncateEmptiesAndPlainWriteOverwritesInPlace) {
  put(inFolder("data.bin"), "0123456789");
  // Without kOpenTruncate the old bytes stay and writing starts at 0, so "ab" covers "01" and the
  // other eight digits remain.
  int handle = files().open(kFolder, u"data.bin", kOpenWrite);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(writeAll(handle, "ab"), 2);
  files().close(handle);
  EXPECT_EQ(contents(inFolder("data.bin")), "ab23456789");

  handle = files().open(kFolder, u"data.bin", kOpenWrite | kOpenTruncate);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(contents(inFolder("data.bin")), "ab23456789") << "replaced whole at the close";
  EXPECT_EQ(writeAll(handle, "new"), 3);
  files().close(handle);
  EXPECT_EQ(contents(inFolder("data.bin")), "new");

  // With read access only, the truncate flag has no effect: the file keeps its content and can be
  // read at once.
  handle = files().open(kFolder, u"data.bin", kOpenRead | kOpenTruncate);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(readAll(handle), "new") << "truncation needs write access";
  files().close(handle);
}

TEST_F(PhoneFilesTest, ReadAndWriteFollowThePosition) {
  put(inFolder("data.bin"), "0123456789");
  int handle = files().open(kFolder, u"data.bin", kOpenRead | kOpenWrite);
  ASSERT_GE(handle, 0);
  // Reads and writes share one position: this read moves it from 0 to 3, "xy" then covers bytes 3
  // and 4, and the next read starts at 5.
  EXPECT_EQ(readAll(handle, 3), "012");
  EXPECT_EQ(writeAll(handle, "xy"), 2);  // at the position the read left
  // Asking for more than is left gives the five bytes that remain, not a failure.
  EXPECT_EQ(readAll(handle, 100), "56789");
  EXPECT_EQ(readAll(handle, 100), "") << "end of file reads nothing";
  files().close(handle);
  EXPECT_EQ(contents(inFolder("data.bin")), "012xy56789");

  handle = files().open(kFolder, u"data.bin", kOpenRead | kOpenAppend);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(readAll(handle, 2), "01");
  EXPECT_EQ(writeAll(handle, "!"), 1);  // append mode writes at the end whatever the position
  files().close(handle);
  EXPECT_EQ(contents(inFolder("data.bin")), "012xy56789!");
}

TEST_F(PhoneFilesTest, HandlesAndTheirMisuse) {
  const int reader = files().open(kGrinzap, u"grinzap.ini", kOpenRead);
  const ModuleId game = 7;
  // The last argument names the owning module; the reader above was opened without one and so
  // counts as kFirmware's.
  const int writer = files().open(kFolder, u"hscores.txt", 0x204, game);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  EXPECT_NE(reader, writer);
  EXPECT_EQ(files().openHandles(), (std::vector<int>{reader, writer}));
  EXPECT_EQ(files().ownedBy(game), std::vector<int>{writer});
  EXPECT_EQ(files().ownedBy(kFirmware), std::vector<int>{reader});
  EXPECT_EQ(files().describe(reader), "/phone/user/folder22/grinzap/grinzap.ini");
  EXPECT_EQ(files().describe(writer), "/phone/user/folder22/hscores.txt");

  uint8_t byte = 0;
  EXPECT_EQ(files().write(reader, &byte, 1), -1) << "opened for reading only";
  EXPECT_EQ(files().read(writer, &byte, 1), -1) << "opened for writing only";
  // A null buffer is refused when bytes are asked for, but a read of zero bytes succeeds with 0.
  EXPECT_EQ(files().read(reader, nullptr, 4), -1);
  EXPECT_EQ(files().read(reader, nullptr, 0), 0);

  EXPECT_EQ(files().close(reader), 0);
  EXPECT_EQ(files().close(reader), -1) << "closed twice";
  EXPECT_EQ(files().read(reader, &byte, 1), -1);
  EXPECT_EQ(files().describe(reader), "");
  // None of these is an open handle, though the writer is still open at this point; 0 is included
  // because it must not pass for a real one.
  for (int bad : {-1, 0, 999}) {
    EXPECT_EQ(files().read(bad, &byte, 1), -1);
    EXPECT_EQ(files().write(bad, &byte, 1), -1);
    EXPECT_EQ(files().close(bad), -1);
  }
  // The number freed by closing the reader is not reused, so a stale handle kept by a guest cannot
  // come to mean another file.
  const int again = files().open(kGrinzap, u"grinzap.ini", kOpenRead);
  EXPECT_GT(again, writer) << "a closed handle is not handed out again";
  files().close(again);
  files().close(writer);
  EXPECT_TRUE(files().openHandles().empty());
  EXPECT_TRUE(files().ownedBy(game).empty());
}

TEST_F(PhoneFilesTest, SizeOfRegularFilesOnly) {
  EXPECT_EQ(files().size(kGrinzap, u"grinzap.ini"), 16u);
  // No size is kept apart from a size of 0: a missing file and a folder both give nullopt.
  EXPECT_EQ(files().size(kFolder, u"missing.ini"), std::nullopt);
  EXPECT_EQ(files().size(kFolder, u"grinzap"), std::nullopt);
}

// A blocking open of a pipe that has no writer waits for one, so if this breaks, the test hangs
// instead of failing an expectation.
TEST_F(PhoneFilesTest, NamedPipeDoesNotStallAnOpen) {
  ASSERT_EQ(mkfifo(inFolder("pipe").c_str(), 0600), 0);
  EXPECT_EQ(files().open(kFolder, u"pipe", kOpenRead), -1);
}

// The files in a host folder, hidden ones too (a temporary left behind would show here).
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no set order, so they are sorted to compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PhoneFilesTest, ReplaceFileSwapsTheWholeContentAndKeepsThePermissions) {
  const fs::path ini = inFolder("grinzap/grinzap.ini");
  ASSERT_EQ(::chmod(ini.c_str(), 0640), 0);
  // replaceFile answers with an empty string on success and with a message on failure.
  EXPECT_EQ(replaceFile(ini, "[KILL1_KEY]0x20;"), "");
  EXPECT_EQ(contents(ini), "[KILL1_KEY]0x20;");
  struct stat info {};
  ASSERT_EQ(::stat(ini.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(replaceFile(inFolder("new.txt"), std::string(200000, 'n')), "");
  EXPECT_EQ(fs::file_size(inFolder("new.txt")), 200000u);
  // A temporary left beside the file would appear as a second name here.
  EXPECT_EQ(namesIn(inFolder("grinzap")), std::vector<std::string>{"grinzap.ini"});

  // A folder where the file should be: refused, the folder left as it was.
  fs::create_directories(inFolder("taken/inner"));
  std::string problem = replaceFile(inFolder("taken"), "x");
  EXPECT_NE(problem.find("cannot write"), std::string::npos) << problem;
  EXPECT_TRUE(fs::is_directory(inFolder("taken/inner")));
  EXPECT_EQ(namesIn(base_ / "folder22"), (std::vector<std::string>{"grinzap", "new.txt", "taken"}));
}

// A full disk for real: run in a child whose files may not grow past 64 KiB (root is bound by
// this limit too); what it answers comes back as text.
std::string onAFullDisk(const std::function<std::string()>& write) {
  int answer[2];
  if (::pipe(answer) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    // Going past the limit raises SIGXFSZ, which by default kills the process; with it ignored,
    // the write fails with EFBIG and the code under test can answer.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Runs on the child's copy of memory: changes to objects such as files_ are lost to the
    // parent, while changes on disk are seen by both. That is why the result has to travel as
    // text.
    std::string said = write();
    // The file size limit does not apply to a pipe. The _exit that follows skips destructors and
    // exit handlers, so the child does not run the fixture's TearDown on the shared folder.
    [[maybe_unused]] auto put = ::write(answer[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  // The parent has closed its own write end by now; otherwise the loop below would never see end
  // of file. The child is waited for only after the pipe is drained, so a long answer cannot block
  // both.
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  ::close(answer[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

TEST_F(PhoneFilesTest, ReplaceFileOnAFullDiskFailsAndKeepsTheOldContent) {
  const fs::path ini = inFolder("grinzap/grinzap.ini");
  // 200000 bytes are well past the child's limit of 65536, so the new content cannot be completed.
  std::string problem = onAFullDisk([&] { return replaceFile(ini, std::string(200000, 'x')); });
  EXPECT_NE(problem.find("cannot write " + ini.string()), std::string::npos) << problem;
  EXPECT_NE(problem.find("too large"), std::string::npos) << problem;  // EFBIG
  EXPECT_EQ(contents(ini), "[KILL1_KEY]0x10;");
  EXPECT_EQ(namesIn(inFolder("grinzap")), std::vector<std::string>{"grinzap.ini"});
}

// The guest's write-only open with 0x400 replaces the file whole at its close: a close on a
// full disk answers -1 and the old content stays; no temporary is left either way.
TEST_F(PhoneFilesTest, AReplacingOpenKeepsTheOldContentUntilItsCloseAndOnAFullDisk) {
  // The text holds three answers in order: whether the open worked, how many bytes the write took,
  // and what the close returned.
  std::string said = onAFullDisk([&] {
    int handle = files().open(kGrinzap, u"grinzap.ini", kOpenWrite | kOpenTruncate);
    std::string big(200000, 'x');
    int put = files().write(handle, reinterpret_cast<const uint8_t*>(big.data()), uint32_t(big.size()));
    return std::to_string(handle >= 0) + " " + std::to_string(put) + " " + std::to_string(files().close(handle));
  });
  EXPECT_EQ(said, "1 65536 -1") << "the write stops at the limit and the close cannot finish";
  EXPECT_EQ(contents(inFolder("grinzap/grinzap.ini")), "[KILL1_KEY]0x10;");
  EXPECT_EQ(namesIn(inFolder("grinzap")), std::vector<std::string>{"grinzap.ini"});

  ASSERT_EQ(mkfifo(inFolder("pipe").c_str(), 0600), 0);
  // A pipe is refused by a replacing open too, even with kOpenCreate given; it is still in the
  // folder at the end.
  EXPECT_EQ(files().open(kFolder, u"pipe", kOpenWrite | kOpenTruncate | kOpenCreate), -1);
  EXPECT_EQ(files().open(kFolder, u"missing.txt", kOpenWrite | kOpenTruncate), -1) << "no 0x200, no file";
  int handle = files().open(kFolder, u"made.txt", kOpenWrite | kOpenTruncate | kOpenCreate);
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(fs::exists(inFolder("made.txt"))) << "it appears whole at its close";
  EXPECT_EQ(writeAll(handle, "made"), 4);
  EXPECT_EQ(files().close(handle), 0);
  EXPECT_EQ(contents(inFolder("made.txt")), "made");
  handle = files().open(kFolder, u"left.txt", kOpenWrite | kOpenTruncate | kOpenCreate);
  EXPECT_EQ(writeAll(handle, "left open"), 9);
  files_.reset();  // the phone ends with the file open: the replacement is finished
  EXPECT_EQ(contents(inFolder("left.txt")), "left open");
  EXPECT_EQ(namesIn(base_ / "folder22"), (std::vector<std::string>{"grinzap", "left.txt", "made.txt", "pipe"}));
}

// A write that the module's file quota refuses, into a replacing open, falls short too: its
// close keeps the old content rather than putting the part written in its place.
TEST_F(PhoneFilesTest, AReplacementRefusedByTheQuotaKeepsTheOldContent) {
  int handle = files().open(kGrinzap, u"grinzap.ini", kOpenWrite | kOpenTruncate);
  ASSERT_GE(handle, 0);
  // The room left under the quota: 4 bytes for a write of 10, so the write is refused and the
  // handle's close must fail as well.
  uint64_t room = 4;
  EXPECT_EQ(files().write(handle, reinterpret_cast<const uint8_t*>("0123456789"), 10, &room), -1);
  EXPECT_EQ(files().close(handle), -1);
  EXPECT_EQ(contents(inFolder("grinzap/grinzap.ini")), "[KILL1_KEY]0x10;");
  EXPECT_EQ(namesIn(inFolder("grinzap")), std::vector<std::string>{"grinzap.ini"});
}

TEST_F(PhoneFilesTest, TheTemporaryOfAReplacementIsKnownByItsName) {
  // The accepted form is a leading dot, the file's name, another dot and six letters or digits; a
  // folder in front does not matter.
  EXPECT_TRUE(isReplacementTemporary(".grinzap.ini.a1B2c3"));
  EXPECT_TRUE(isReplacementTemporary("grinzap/.hscores.txt.Zz09xy"));
  // Near misses: ".a.b" and ".hscores.txt" have too short an ending, "x.123456" lacks the leading
  // dot, and ".abcdef" has no second dot.
  for (const char* name : {"grinzap.ini", ".profile", ".a.b", ".hscores.txt", "x.123456", ".abcdef"})
    EXPECT_FALSE(isReplacementTemporary(name)) << name;
}

TEST_F(PhoneFilesTest, ReadRegularFileRefusesPipesDevicesFoldersAndLargeFiles) {
  ASSERT_EQ(mkfifo(inFolder("pipe").c_str(), 0600), 0);
  // One byte over the limit of 1000 used in the loop below.
  put(inFolder("big.bin"), std::string(1001, 'b'));
  const struct {
    fs::path path;
    WholeFile::Problem problem;
  } cases[] = {
      {inFolder("grinzap/grinzap.ini"), WholeFile::kRead},
      {inFolder("pipe"), WholeFile::kNotRegular},
      {"/dev/zero", WholeFile::kNotRegular},
      {inFolder("grinzap"), WholeFile::kNotRegular},
      {inFolder("big.bin"), WholeFile::kTooLarge},
      {inFolder("missing"), WholeFile::kUnreadable},
  };
  for (const auto& c : cases) {
    WholeFile file = readRegularFile(c.path, 1000);
    EXPECT_EQ(file.problem, c.problem) << c.path;
    // The bytes stay empty unless the whole file was read, so no caller gets a part of one.
    EXPECT_EQ(file.bytes, c.problem == WholeFile::kRead ? "[KILL1_KEY]0x10;" : "") << c.path;
  }
  // The size is reported even when the file is too large to be read. The limit is inclusive: 1001
  // bytes pass under a limit of 1001.
  EXPECT_EQ(readRegularFile(inFolder("big.bin"), 1000).size, 1001u);
  EXPECT_EQ(readRegularFile(inFolder("big.bin"), 1001).bytes.size(), 1001u);
}

}  // namespace
}  // namespace fw

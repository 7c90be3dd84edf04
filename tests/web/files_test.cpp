// Folder 22 through the API: text and pictures read and written, names confined to the folder.
#include "serve_fixture.h"

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace web_test {
namespace {

// Checks the file API against the folder on disk. Writes go through client().Put, and readAll()
// then reads the file as raw bytes, past the API, so a wrong answer and a wrong file can be told
// apart. The tests cover kinds and contents, saves tied to the version that was read, names that
// lead out of the folder, limits on names and sizes, deletion, and a write that fails midway.
// Where a request is refused, the tests look mostly at what is left on disk, not just at the
// status.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(ServeTest, ListsReadsAndWritesFolder22) {
  serve();
  Json list = Json::parse(get("/api/files")->body);
  // Searches the list fetched above, so it knows nothing of files written later in the test.
  auto kindOf = [&](const std::string& name) {
    for (auto& f : list)
      if (f["name"] == name) return f["kind"].get<std::string>();
    return std::string("missing");
  };
  EXPECT_EQ(kindOf("Noctavo.ini"), "text");
  EXPECT_EQ(kindOf("grinzap/cell0.png"), "picture");
  EXPECT_EQ(kindOf("cp1251.bin"), "binary");

  auto picture = get("/api/files/grinzap/cell0.png");
  EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(picture->body, readAll(folder22() / "grinzap/cell0.png"));

  // Mixed line ends and a literal backslash sequence, which must come back byte for byte: a
  // conversion of line ends or escapes on the way would show.
  std::string settings = "[CUSTOM_MSG]Good~night\r\n[SECONDS]0x1;\n\\x41 stays as written";
  auto put = client().Put("/api/files/Noctavo.ini", settings, "application/octet-stream");
  ASSERT_EQ(put->status, 200) << put->body;
  EXPECT_EQ(readAll(folder22() / "Noctavo.ini"), settings);
  EXPECT_EQ(get("/api/files/Noctavo.ini")->body, settings);

  ASSERT_EQ(client().Put("/api/files/notes/new.txt", "fresh", "text/plain")->status, 200);
  EXPECT_EQ(readAll(folder22() / "notes/new.txt"), "fresh");
  EXPECT_EQ(get("/api/files/nothing.txt")->status, 404);
  EXPECT_EQ(client().Put("/api/files/notes", "x", "text/plain")->status, 409) << "a folder is not a file";
}

// A save made from what the page read is refused once the file holds other bytes, also bytes
// of the same size (a new high score), and goes through with the version it was read at.
TEST_F(ServeTest, ASaveOverAFileChangedSinceItWasReadIsRefused) {
  serve();
  auto read = get("/api/files/Noctavo.ini");
  std::string tag = read->get_header_value("ETag");
  // An ETag is wrapped in double quotes, and the list gives the version without them. At least
  // three characters means that something is left once the quotes are cut off.
  ASSERT_GE(tag.size(), 3u);
  std::string version = tag.substr(1, tag.size() - 2);
  Json list = Json::parse(get("/api/files")->body);
  for (auto& f : list) {
    if (f["name"] == "Noctavo.ini") {
      EXPECT_EQ(f["version"], version) << "the list and the read agree";
    }
  }

  std::string same = read->body;
  same[0] = same[0] == 'x' ? 'y' : 'x';  // same size, other bytes
  // The temporary stream closes at the end of this statement, so the new bytes are in the file
  // before the save is tried.
  std::ofstream(folder22() / "Noctavo.ini", std::ios::binary) << same;

  httplib::Headers ifMatch = {{"If-Match", tag}};
  auto refused = client().Put("/api/files/Noctavo.ini", ifMatch, "mine", "text/plain");
  ASSERT_EQ(refused->status, 412) << refused->body;
  Json why = Json::parse(refused->body);
  EXPECT_NE(why["error"].get<std::string>().find("changed in folder 22 since it was read"), std::string::npos);
  EXPECT_EQ(readAll(folder22() / "Noctavo.ini"), same) << "the change on disk is kept";

  // The refusal carries the current version, so a page can save over the change knowingly without
  // reading again. The version is accepted here without quotes, as the quoted tag is above.
  auto saved = client().Put("/api/files/Noctavo.ini", {{"If-Match", why["version"].get<std::string>()}}, "mine", "text/plain");
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(readAll(folder22() / "Noctavo.ini"), "mine");
  EXPECT_EQ("\"" + Json::parse(saved->body)["version"].get<std::string>() + "\"",
            get("/api/files/Noctavo.ini")->get_header_value("ETag")) << "the answer gives the version saved";

  fs::remove(folder22() / "Noctavo.ini");
  auto gone = client().Put("/api/files/Noctavo.ini", ifMatch, "mine", "text/plain");
  EXPECT_EQ(gone->status, 412) << "a file deleted meanwhile is not made again unasked";
  EXPECT_FALSE(fs::exists(folder22() / "Noctavo.ini"));
  EXPECT_EQ(client().Put("/api/files/Noctavo.ini", "plain", "text/plain")->status, 200) << "without If-Match a save just writes";
}

TEST_F(ServeTest, NamesThatLeaveFolder22AreRefusedAndNothingOutsideIsTouched) {
  std::ofstream(scratch() / "outside.txt") << "keep";
  // Both links are inside the folder but lead out of it: one straight to the file, the other to
  // the directory that holds it. A check of the name's text alone would let them pass.
  fs::create_symlink(scratch() / "outside.txt", folder22() / "link.txt");
  fs::create_directory_symlink(scratch(), folder22() / "up");
  serve();

  // The %2F forms hide slashes until the name is decoded, so the check has to hold for the decoded
  // name. A zero byte and a quote are refused as well.
  const char* names[] = {"../outside.txt", "..%2Foutside.txt", "grinzap/../../outside.txt",
                         "%2Fetc%2Fpasswd", "link.txt", "up/outside.txt", "a%00b", "quote%22d.txt"};
  for (const char* name : names) {
    std::string path = std::string("/api/files/") + name;
    auto read = get(path);
    ASSERT_TRUE(read) << name;
    EXPECT_TRUE(read->status == 403 || read->status == 400) << name << ": " << read->status;
    // "keep" is the content of the outside file, so this catches a read that leaked it.
    EXPECT_EQ(read->body.find("keep"), std::string::npos) << name;
    auto write = client().Put(path.c_str(), "overwritten", "text/plain");
    ASSERT_TRUE(write) << name;
    EXPECT_TRUE(write->status == 403 || write->status == 400) << name << ": " << write->status;
  }
  EXPECT_EQ(readAll(scratch() / "outside.txt"), "keep");
  EXPECT_FALSE(fs::exists(scratch() / "passwd"));
  // Deleting the link is refused too, and the file it points to stays.
  EXPECT_EQ(client().Delete("/api/files/link.txt")->status, 403);
  EXPECT_TRUE(fs::exists(scratch() / "outside.txt"));
  Json list = Json::parse(get("/api/files")->body);
  for (auto& f : list) EXPECT_NE(f["name"], "link.txt") << "links are not listed";
}

TEST_F(ServeTest, ANameTooLongIsSaidToBeTooLong) {
  serve();
  // The second name has a middle part of 256 bytes, one over the limit. The third has 40 + 1 +
  // 1000 = 1041 bytes, over the total, and its last part is too long as well.
  for (const std::string& name : {std::string(300, 'n'), "notes/" + std::string(256, 'n') + "/a.txt",
                                  std::string(40, 'd') + "/" + std::string(1000, 'e')}) {
    auto res = client().Put(("/api/files/" + name).c_str(), "x", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_NE(res->body.find("is too long (at most 255 bytes between slashes, 1024 in all)"), std::string::npos) << res->body;
  }
  // Exactly 255 bytes is still allowed.
  EXPECT_EQ(client().Put(("/api/files/" + std::string(255, 'n')).c_str(), "x", "text/plain")->status, 200);
}

TEST_F(ServeTest, DeletingAFileRemovesItAndIsRecorded) {
  serve();
  ASSERT_EQ(client().Put("/api/files/my notes.txt", "bye", "text/plain")->status, 200);
  auto gone = client().Delete("/api/files/my notes.txt");
  ASSERT_EQ(gone->status, 200) << gone->body;
  EXPECT_FALSE(fs::exists(folder22() / "my notes.txt"));
  EXPECT_EQ(client().Delete("/api/files/my notes.txt")->status, 404);
  EXPECT_EQ(client().Delete("/api/files/grinzap")->status, 404) << "a folder is not deleted";
  EXPECT_TRUE(fs::is_directory(folder22() / "grinzap"));
  // The name contains a space, so the recorded command has to quote it to be read back as one
  // argument.
  EXPECT_NE(get("/api/scenario")->body.find("\nremove \"my notes.txt\"\n"), std::string::npos);
}

TEST_F(ServeTest, UploadsAreLimitedInSize) {
  serve();
  // One byte over 1 MiB, which is refused; exactly 1,048,576 bytes are accepted below.
  std::string big((1u << 20) + 1, 'x');
  auto res = client().Put("/api/files/big.txt", big, "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_FALSE(fs::exists(folder22() / "big.txt"));
  EXPECT_EQ(client().Put("/api/files/fits.txt", std::string(1u << 20, 'x'), "text/plain")->status, 200);
}

// A disk that fills up during a save: this process's files may not grow past 64 KiB for the
// time of one PUT of 200,000 bytes (the limit binds root too). The answer is an error in JSON,
// and the file keeps its old content whole.
TEST_F(ServeTest, ASaveThatDoesNotFitIsAnErrorAndTheOldContentStays) {
  serve();
  const std::string before = readAll(folder22() / "Noctavo.ini");
  ASSERT_FALSE(before.empty());
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  // Growing a file past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error that the server can answer. It has to be ignored before the
  // limit is lowered.
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit goes down. The hard limit stays as it was, so the old value can be set
  // again without special rights.
  rlimit small{65536, was.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto put = client().Put("/api/files/Noctavo.ini", std::string(200000, 'x'), "text/plain");
  // Both settings go back before the first assertion on the answer, since a failed one would leave
  // the test with the limit still in force. The limit goes first, so the signal is not deadly
  // while files are still limited.
  setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, oldSignal);
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 507);
  Json answer = Json::parse(put->body, nullptr, false);
  EXPECT_NE(answer.value("error", "").find("cannot write"), std::string::npos) << put->body;
  // The old text survives whole, so the new content cannot have been written straight over it.
  EXPECT_EQ(readAll(folder22() / "Noctavo.ini"), before);
  for (auto& file : Json::parse(get("/api/files")->body))
    EXPECT_FALSE(file["name"].get<std::string>().starts_with(".")) << "a temporary was left: " << file;
  // The same 200,000 bytes are below the upload limit, so the failure above came from the lowered
  // file limit and not from the size of the request.
  auto again = client().Put("/api/files/Noctavo.ini", std::string(200000, 'x'), "text/plain");
  ASSERT_EQ(again->status, 200) << "with room the same save succeeds";
  EXPECT_EQ(readAll(folder22() / "Noctavo.ini").size(), 200000u);
}

}  // namespace
}  // namespace web_test

// A saved phone read back: a cut or damaged state is refused with a StateError (or, where the
// damage makes sense as data, runs without harm), a phone left unusable by a refused load takes
// a good one, and open files go on where they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "firmware/constants.h"
#include "tests/applets/applet_fixture.h"
#include "tests/firmware_core/call_log.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> saved(fw::Phone& phone) {
  fw::StateWriter out;
  phone.save(out);
  return out.take();
}

// The sections of a saved phone that hold no other section, with where each begins (its tag)
// and ends. Sections that hold others are walked into.
struct Part {
  std::string tag;
  size_t header, end;  // where its tag begins, where its body ends
};

void leaves(const std::vector<uint8_t>& bytes, size_t at, size_t end, std::vector<Part>& out) {
  static const std::set<std::string> holders = {"phon", "mach", "firm", "scrs", "apps"};
  while (at + 12 <= end) {
    std::string tag(reinterpret_cast<const char*>(&bytes[at]), 4);
    while (!tag.empty() && tag.back() == ' ') tag.pop_back();
    uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= uint64_t(bytes[at + 4 + size_t(i)]) << (8 * i);
    if (holders.contains(tag)) leaves(bytes, at + 12, at + 12 + length, out);
    else out.push_back({tag, at, at + 12 + size_t(length)});
    at += 12 + length;
  }
}

class SavedPhoneTest : public applet_test::AppletTest {
 protected:
  // A phone with something in every part: modules (one gone after a fault), a book, hooks, a
  // timer, boxes, a held key, the vibrator running.
  std::vector<uint8_t> busyPhone() {
    log = std::make_unique<core_test::CallLog>(phone());
    fw::ModuleId probe = start("CoreProbe");
    call(probe, "setup", {log->address(), 1, 0, 0});
    call(probe, "hookKeys", {1});
    call(probe, "armFaults", {uint32_t(fw::keys::KEY_DIGITAL_1), uint32_t(fw::keys::KEY_DIGITAL_2),
                              uint32_t(fw::keys::KEY_DIGITAL_3), 0x7777});
    phone().keys().press(int(fw::keys::KEY_DIGITAL_1));  // the probe faults and goes
    start("Buzzlet");
    phone().about("Buzzlet");
    phone().keys().down(int(fw::keys::KEY_DIGITAL_9));
    phone().wait(700);
    EXPECT_EQ(phone().crashReports().size(), 1u);
    return saved(phone());
  }

  std::unique_ptr<core_test::CallLog> log;
};

TEST_F(SavedPhoneTest, ACutStateIsRefusedAndTheNextGoodLoadRestoresThePhone) {
  const std::vector<uint8_t> bytes = busyPhone();
  fw::Phone other(profile, folder22());
  std::vector<Part> parts;
  leaves(bytes, 0, bytes.size(), parts);
  // Cuts at the edges of every section and inside it.
  std::vector<size_t> cuts = {0, 1, 11, bytes.size() - 1};
  for (const Part& part : parts)
    for (size_t cut : {part.header, part.header + 5, part.header + 12, (part.header + part.end) / 2, part.end - 1})
      cuts.push_back(cut);
  for (size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    fw::StateReader in(std::span<const uint8_t>(bytes).first(cut));
    EXPECT_THROW(other.load(in), fw::StateError);
  }
  fw::StateReader in(bytes);
  other.load(in);
  EXPECT_EQ(saved(other), bytes);
  phone().wait(2000);
  other.wait(2000);
  EXPECT_EQ(saved(other), saved(phone()));
}

// The damaged phone runs on the reference engine: a damaged code address sends the guest into
// zeroed memory, which the JIT does not take well (a matter of the JIT, not of the saved state).
TEST_F(SavedPhoneTest, DamageIsRefusedWithAReasonOrRunsAsDataWithoutHarm) {
  const std::vector<uint8_t> bytes = busyPhone();
  const emu::Engine engine = emu::defaultEngine();
  emu::setDefaultEngine(emu::Engine::Unicorn);
  fw::Phone other(profile, folder22());
  emu::setDefaultEngine(engine);
  std::vector<Part> parts;
  leaves(bytes, 0, bytes.size(), parts);
  size_t refused = 0, ran = 0;
  for (const Part& part : parts) {
    // Every byte of the small sections, which hold the tables; a sample of the large ones
    // (memory pages, image files, pictures, the frame), which are mostly data.
    const size_t stride = part.end - part.header > 2048 ? (part.end - part.header) / 256 : 1;
    for (size_t at = part.header; at < part.end; at += stride) {
      for (uint8_t change : {uint8_t(0xFF), uint8_t(0x01)}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= change;
        SCOPED_TRACE(part.tag + ": byte " + std::to_string(at) + " ^ " + std::to_string(change));
        fw::StateReader in(damaged);
        try {
          other.load(in);
        } catch (const fw::StateError& e) {
          EXPECT_GT(std::string(e.what()).size(), 10u);
          ++refused;
          continue;
        }
        ++ran;
        // Whatever the damaged phone does now, it answers as a phone: faults of its modules are
        // reported, nothing escapes.
        other.keys().press(int(fw::keys::KEY_DIGITAL_5));
        other.keys().up(int(fw::keys::KEY_DIGITAL_9));
        other.about("Buzzlet");
        other.wait(1500);
        other.keys().press(int(fw::keys::KEY_RIGHT_SOFT));
        fw::StateReader good(bytes);
        other.load(good);
      }
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(ran, 0u);
}

// Files opened for reading, appending and replacing go on where they were in a phone restored
// from the saved state; the replacement begun before the save ends whole.
TEST(SavedFiles, OpenFilesGoOnWhereTheyWereAndAReplacementEndsWhole) {
  const fs::path folder = fs::temp_directory_path() / ("saved-files-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "read.txt") << "0123456789";
  std::ofstream(folder / "log.txt") << "old:";
  std::ofstream(folder / "whole.txt") << "the old content";
  std::vector<uint8_t> bytes;
  int reading, appending, replacing;
  {
    fw::PhoneFiles files(folder);
    reading = files.open(fw::kFolder22Path, u"read.txt", fw::kOpenRead);
    appending = files.open(fw::kFolder22Path, u"log.txt", fw::kOpenAppend);
    replacing = files.open(fw::kFolder22Path, u"whole.txt", fw::kOpenWrite | fw::kOpenTruncate);
    uint8_t head[4];
    ASSERT_EQ(files.read(reading, head, 4), 4);
    ASSERT_EQ(files.write(replacing, reinterpret_cast<const uint8_t*>("new "), 4), 4);
    fw::StateWriter out;
    files.save(out);
    bytes = out.take();
  }  // the first phone goes and finishes its replacement: the restored one writes it again whole
  fw::PhoneFiles files(folder);
  fw::StateReader in(bytes);
  files.load(in);
  EXPECT_EQ(files.describe(reading), "/phone/user/folder22/read.txt");
  uint8_t rest[16];
  ASSERT_EQ(files.read(reading, rest, sizeof rest), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 6), "456789");
  EXPECT_EQ(files.write(appending, reinterpret_cast<const uint8_t*>("more"), 4), 4);
  EXPECT_EQ(files.write(replacing, reinterpret_cast<const uint8_t*>("content"), 7), 7);
  EXPECT_EQ(files.open(fw::kFolder22Path, u"read.txt", fw::kOpenRead), replacing + 1);  // handles are not reused
  for (int handle : files.openHandles()) EXPECT_EQ(files.close(handle), 0);
  auto content = [&](const char* name) {
    std::ifstream file(folder / name);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  EXPECT_EQ(content("log.txt"), "old:more");
  EXPECT_EQ(content("whole.txt"), "new content");
  size_t entries = 0;
  for ([[maybe_unused]] auto& entry : fs::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 3u) << "no temporary is left behind";

  // A saved open file that is gone from the folder refuses the load.
  fs::remove(folder / "read.txt");
  fw::PhoneFiles again(folder);
  fw::StateReader missing(bytes);
  EXPECT_THROW(again.load(missing), fw::StateError);
  fs::remove_all(folder);
}

}  // namespace

// Saved states as files: what is refused, with what reason, and that a refused or a good restore
// leaves folder 22 and the phone as they should be.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/phone_core.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, just like an empty file, so the tests ask
// fs::exists when absence matters.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parent folder is made first because ofstream creates none, which sub/inner.ini needs. The
// temporary stream closes at the end of its statement, so the text is in the file on return.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class SavedStateTest : public testing::Test {
 protected:
  // The order matters: the files exist before the state is saved, and kept.txt, new.txt and the
  // clock change only afterwards. A restore therefore has three differences to undo, and a refused
  // one has three to leave alone. Starting and pressing take no phone time, so the state is saved
  // at 0 ms and the tests begin at 5000 ms.
  void SetUp() override {
    folder = fs::temp_directory_path() / ("saved-state-test-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, as a stray file would become
    // part of the saved state.
    fs::remove_all(folder);
    writeText(folder / "kept.txt", "as saved");
    writeText(folder / "sub/inner.ini", "[A]1");
    phone = std::make_unique<core::PhoneCore>(fw::Profile{}, folder);
    ASSERT_FALSE(phone->start(APPLET_DIR "/Buzzlet.elf"));
    phone->press(int(fw::keys::KEY_DIGITAL_5));
    saved = phone->saveState();
    writeText(folder / "kept.txt", "changed later");
    writeText(folder / "new.txt", "made later");
    phone->wait(5000);
  }
  void TearDown() override {
    phone.reset();
    fs::remove_all(folder);
  }

  fs::path folder;
  std::unique_ptr<core::PhoneCore> phone;
  std::vector<uint8_t> saved;
};

TEST_F(SavedStateTest, ARestoreBringsBackTheClockAndTheFilesOfFolder22) {
  ASSERT_EQ(phone->now(), 5000u);
  EXPECT_EQ(phone->restoreState(saved), std::nullopt);
  EXPECT_EQ(phone->now(), 0u);
  EXPECT_EQ(readText(folder / "kept.txt"), "as saved");
  EXPECT_EQ(readText(folder / "sub/inner.ini"), "[A]1");
  EXPECT_FALSE(fs::exists(folder / "new.txt")) << "a file made after the state was saved is not in it";
  // Comparing whole states also covers what has no check of its own here, and it requires saving
  // to be deterministic: the same phone must give the same bytes.
  EXPECT_EQ(phone->saveState(), saved) << "a restored phone saves as the same bytes";
}

TEST_F(SavedStateTest, ABadStateIsRefusedWithItsReasonAndChangesNothing) {
  auto cut = saved;
  cut.resize(cut.size() / 2);
  auto flipped = saved;
  flipped[flipped.size() / 2] ^= 0x40;
  auto newer = saved;
  // The reason expected below names version 9, so this byte has to be reported as the format
  // version and not as a checksum mismatch.
  newer[8] = 9;
  // Five bytes end before the version byte at index 8, so such input must be recognised as no
  // state before that byte is looked at.
  std::vector<uint8_t> text{'h', 'e', 'l', 'l', 'o'};
  struct Case { const char* what; std::vector<uint8_t> bytes; const char* reason; };
  const Case cases[] = {
      {"cut short", cut, "checksum does not match"},
      {"a flipped bit", flipped, "checksum does not match"},
      {"another version", newer, "format version 9; this phonesim reads version 1"},
      {"no state at all", text, "not a saved phone state"},
      {"empty", {}, "not a saved phone state"},
  };
  // All cases run against one phone, so the clock and the files are checked after each refusal,
  // and a case that changed something is named by its label.
  for (const Case& c : cases) {
    auto why = phone->restoreState(c.bytes);
    ASSERT_TRUE(why) << c.what;
    EXPECT_NE(why->find(c.reason), std::string::npos) << c.what << ": " << *why;
    EXPECT_EQ(phone->now(), 5000u) << c.what;
    EXPECT_EQ(readText(folder / "kept.txt"), "changed later") << c.what;
    EXPECT_TRUE(fs::exists(folder / "new.txt")) << c.what;
  }
}

TEST_F(SavedStateTest, AStateOfAnotherPhoneIsRefusedAndNamesTheDifference) {
  // Only the display size differs from the default profile, so the reason has just that one
  // difference to name.
  fw::Profile landscape;
  landscape.width = 320;
  landscape.height = 240;
  // A sibling of the fixture's folder, not a child, so the second phone's files stay out of the
  // first one's folder 22. TearDown doesn't know it, hence the removal at the end of the test.
  fs::path other = folder.string() + "-other";
  core::PhoneCore wide(landscape, other);
  auto why = wide.restoreState(saved);
  ASSERT_TRUE(why);
  EXPECT_EQ(*why, "the saved state is of another phone: display 240x320 (this phone: 320x240)");
  // Reads the profile from the bytes alone, without a phone, so a caller can learn which phone a
  // state needs before building one.
  auto profile = core::PhoneCore::savedProfile(saved);
  ASSERT_TRUE(std::holds_alternative<fw::Profile>(profile));
  EXPECT_TRUE(std::get<fw::Profile>(profile) == fw::Profile{});
  fs::remove_all(other);
}

}  // namespace

// The phone as front ends drive it: keys down and up with the firmware's own hold timing, for
// the keypad and the on/off key alike, seen through snapshots and the trace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/json.h"
#include "core/phone_core.h"

namespace {

namespace fs = std::filesystem;

class PhoneCoreTest : public testing::Test {
 protected:
  // The folder name carries the process id, so test processes running side by side keep apart. The
  // subscription is made before any key goes down, so keyModes holds a test's key records from the
  // first one on.
  void SetUp() override {
    folder = fs::temp_directory_path() / ("core-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    phone = std::make_unique<core::PhoneCore>(fw::Profile{}, folder);
    // The lambda receives records of all trace kinds and reads the mode only from those of kind
    // "key".
    phone->subscribe(fw::kAllTraceKinds, [this](const core::Json& r) {
      if (r["kind"] == "key") keyModes.push_back(r["mode"].get<std::string>());
    });
  }
  // The phone goes first: it was built on this folder, and its subscription writes into this
  // fixture.
  void TearDown() override {
    phone.reset();
    fs::remove_all(folder);
  }

  fs::path folder;
  std::unique_ptr<core::PhoneCore> phone;
  std::vector<std::string> keyModes;
};

// Pins the boundary of the long press from both sides: 799 ms down is still Short and opens the
// power menu, while at 800 ms the phone is off before the key comes up. BACK closes the menu in
// between, so the second hold starts from a phone that is on with no menu open.
TEST_F(PhoneCoreTest, TheOnOffKeyIsShortOrLongByHowLongItIsDown) {
  phone->keyDown(core::kOnOffKey);
  phone->wait(799);
  EXPECT_EQ(phone->keyUp(core::kOnOffKey), core::Release::Short);
  EXPECT_TRUE(phone->snapshot().powerMenuOpen);
  EXPECT_TRUE(phone->snapshot().poweredOn);
  EXPECT_EQ(phone->keyUp(core::kOnOffKey), core::Release::None) << "it is up already";

  phone->press(int(fw::keys::KEY_BACK));
  ASSERT_FALSE(phone->snapshot().powerMenuOpen);
  phone->keyDown(core::kOnOffKey);
  phone->keyDown(core::kOnOffKey);  // a second down while it is down changes nothing
  phone->wait(800);
  EXPECT_FALSE(phone->snapshot().poweredOn) << "off at the long-press time, while still down";
  EXPECT_EQ(phone->keyUp(core::kOnOffKey), core::Release::Long);
  EXPECT_EQ(keyModes.size(), 2u) << "the on/off key is no keypad key: only BACK's press and release";
}

TEST_F(PhoneCoreTest, AKeypadKeyHeldGivesTheLongPressAndRepeats) {
  const int key = int(fw::keys::KEY_DIGITAL_5);
  phone->keyDown(key);
  phone->wait(100);
  EXPECT_EQ(phone->keyUp(key), core::Release::Short);
  phone->keyDown(key);
  // 800 ms brings the long press and each further 150 ms a repeat, so 1100 ms gives one
  // KBD_LONG_PRESS and two KBD_REPEAT. Of the seven modes expected below, the first two belong to
  // the 100 ms press and the last five to this hold, which also begins with KBD_SHORT_PRESS.
  phone->wait(800 + 2 * 150);
  EXPECT_EQ(phone->keyUp(key), core::Release::Long);
  EXPECT_EQ(keyModes, (std::vector<std::string>{"KBD_SHORT_PRESS", "KBD_SHORT_RELEASE", "KBD_SHORT_PRESS",
                                                "KBD_LONG_PRESS", "KBD_REPEAT", "KBD_REPEAT",
                                                "KBD_LONG_RELEASE"}));
}

// start() returns a reason when it refuses and nothing on success, so a true value here means
// failure.
TEST_F(PhoneCoreTest, ARefusedImageSaysWhy) {
  std::ofstream(folder / "junk.elf") << "not an image";
  auto refused = phone->start((folder / "junk.elf").string());
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->empty());
  EXPECT_TRUE(phone->snapshot().modules.empty());
}

TEST_F(PhoneCoreTest, TheSnapshotShowsAModuleWithWhatItHoldsAndTheBoxesItShowed) {
  ASSERT_FALSE(phone->start(APPLET_DIR "/Buzzlet.elf"));
  phone->press(int(fw::keys::KEY_DIGITAL_5));
  // Taken before the clock moves on, while the 100 ms timer is still pending and the vibrator
  // runs. The 200 ms wait below goes past that timer.
  core::Snapshot busy = phone->snapshot();
  ASSERT_EQ(busy.modules.size(), 1u);
  EXPECT_EQ(busy.modules[0].name, "Buzzlet");
  EXPECT_EQ(busy.modules[0].hooks, 1) << "its key hook";
  EXPECT_EQ(busy.modules[0].pendingTimers, 1) << "the vibrator stops 100 ms after the last key";
  EXPECT_GT(busy.vibrator, 0);
  phone->wait(200);
  EXPECT_EQ(phone->snapshot().modules[0].pendingTimers, 0);

  ASSERT_TRUE(phone->about("Buzzlet"));
  core::Snapshot shown = phone->snapshot();
  ASSERT_EQ(shown.boxes.size(), 1u);
  EXPECT_EQ(shown.boxes[0].owner, "SessionsManagerBook") << "the sender of About";
  EXPECT_EQ(shown.boxes[0].module, "Buzzlet");
  EXPECT_TRUE(shown.boxes[0].open);
  // The wait is taken from the box itself, so the test holds whatever timeout About uses.
  phone->wait(shown.boxes[0].timeout);
  EXPECT_FALSE(phone->snapshot().boxes[0].open) << "closed at its timeout, still in the history";
}

}  // namespace

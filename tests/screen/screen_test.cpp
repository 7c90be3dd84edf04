// What the screen shows and when it is repainted; the screensaver's idle time, its keys and its
// return to standby.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json.h"
#include "firmware/apps/builtins.h"
#include "firmware/constants.h"
#include "firmware/phone.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/screen.h"

namespace {

namespace keys = fw::keys;

// A GUI that fills the screen with one colour and counts the keys it is given.
class PlainGui : public fw::Gui {
 public:
  PlainGui(const fw::GuiParts& parts, uint32_t book, fw::ModuleId module) : Gui(parts, book, module) {}
  const char* kind() const override { return "plain"; }
  // Covers the whole screen with one opaque colour, so a single pixel tells whether this GUI is
  // the one in front.
  void draw(fw::Screen& screen) override { screen.framebuffer().fill(0xFF336699); }
  // Counts calls whatever the key or event, so one press adds two: key down and key up.
  bool key(int, uint32_t) override {
    keys++;
    return true;
  }
  int keys = 0;
};

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : folder_(std::filesystem::temp_directory_path() / "screen-test-folder22") {
    std::filesystem::create_directories(folder_);
    // Ten seconds of idle time, the figure the waits in the tests below are measured against.
    profile_.idleMs = 10000;
  }
  fw::Phone& phone() {
    // Built on first use from profile_ as it stands then. A test that wants another chip, idle
    // time or book name must set it before anything calls phone(), and input(), screensaver() and
    // traceOn() do so too.
    if (!phone_) phone_ = std::make_unique<fw::Phone>(profile_, folder_);
    return *phone_;
  }
  // An input that does nothing itself still brings on the work done at the end of an input, such
  // as a repaint that is due.
  void input() { phone().input([] {}); }
  fw::apps::Screensaver& screensaver() { return phone().apps().screensaver(); }
  uint32_t textOf(const std::u16string& units) {
    return phone().texts().create({units.begin(), units.end()}, false, fw::kFirmware);
  }
  // A book of its own session with a shown GUI, in front of standby.
  PlainGui& openGui() {
    // The book is found by its record's address, and the GUI is created on that same address.
    // show() comes before the empty input, at whose end the GUI is painted.
    uint32_t record = phone().allocRecord(48);
    phone().books().create(record, 0, 0, "Plain", -1, fw::kFirmware).ownsRecord = false;
    auto& gui = phone().guis().create<PlainGui>(record, fw::kFirmware);
    gui.show();
    input();
    return gui;
  }
  // Gives the names of the events recorded from index from on. Taking trace_.size() as a mark
  // beforehand leaves out what happened earlier.
  std::vector<std::string> events(size_t from) {
    std::vector<std::string> names;
    for (size_t i = from; i < trace_.size(); i++)
      if (trace_[i]["kind"] == "event") names.push_back(trace_[i]["name"]);
    return names;
  }
  void traceOn() {
    phone().trace().addSink(fw::kAllTraceKinds, [this](const fw::Json& r) { trace_.push_back(r); });
  }

  fw::Profile profile_;
  std::filesystem::path folder_;
  std::unique_ptr<fw::Phone> phone_;
  std::vector<fw::Json> trace_;
};

TEST_F(ScreenTest, StandbyIsTheBottomAndBoxesAndThePowerMenuGoOverIt) {
  phone().apps().setClock({2026, 12, 20, 9, 5, 0});
  input();
  fw::Screen& screen = phone().screen();
  EXPECT_EQ(screen.width(), 240);
  EXPECT_EQ(screen.height(), 320);
  EXPECT_TRUE(screen.showsText(u"09:05"));
  EXPECT_TRUE(screen.showsText(u"Sun  20.12.2026"));
  EXPECT_TRUE(screen.showsText(u"Menu"));

  // Kept to compare with the picture after the box is gone.
  auto standby = screen.frame();
  phone().input([&] { phone().boxes().show(fw::kEmptyText, textOf(u"Hello there"), 0, 1000, 0, fw::kFirmware); });
  EXPECT_TRUE(screen.showsText(u"Hello there"));
  EXPECT_TRUE(screen.showsText(u"09:05")) << "the screen under the box is still there";
  EXPECT_NE(screen.frame(), standby);
  // Runs exactly to the box's timeout of 1000 ms. The clock gets to 09:05:01, still the same
  // minute, and the idle time of 10000 ms is not used up, so standby must look just as it did
  // before.
  phone().wait(1000);
  EXPECT_FALSE(screen.showsText(u"Hello there")) << "gone at its timeout";
  EXPECT_EQ(screen.frame(), standby);

  // This opens the power menu, and Enter takes the entry for switching off. After that the frame
  // is opaque black and no drawn items are left.
  phone().keys().power(false);
  EXPECT_TRUE(screen.showsText(u"Power off"));
  phone().keys().press(int(keys::KEY_ENTER));
  EXPECT_FALSE(phone().poweredOn());
  EXPECT_EQ(screen.frame().at(120, 160), 0xFF000000u);
  EXPECT_TRUE(screen.drawn().empty());
}

TEST_F(ScreenTest, TheGuiInFrontCoversStandbyAndTakesTheKeys) {
  PlainGui& gui = openGui();
  EXPECT_EQ(phone().guis().front(), &gui);
  EXPECT_EQ(phone().screen().frame().at(10, 10), 0xFF336699u);
  // The book's record in the phone's memory holds the address of its GUI's record at this offset.
  EXPECT_EQ(phone().memory().read32(gui.book() + fw::kBookGuiOffset), gui.record());
  phone().keys().press(int(keys::KEY_DIGITAL_1));
  EXPECT_EQ(gui.keys, 2) << "press and release";
  // With the lock on, the count must stay at 2: neither the press nor the release reaches the GUI.
  phone().setKeyLock(true);
  phone().keys().press(int(keys::KEY_DIGITAL_1));
  EXPECT_EQ(gui.keys, 2) << "a locked keypad keeps keys from the firmware's own handling";

  // Freeing the book takes its GUI off the screen at the end of the input.
  uint32_t book = gui.book();
  phone().input([&] { phone().books().free(book); });
  EXPECT_EQ(phone().guis().front(), nullptr);
  EXPECT_TRUE(phone().screen().showsText(u"Tessera"));
}

TEST_F(ScreenTest, RepaintsOnlyWhenAskedOrWhenTheFirmwaresPictureChanges) {
  // An hour of idle time keeps the screensaver from coming up during the 30 second wait below and
  // adding repaints of its own.
  profile_.idleMs = 3600000;
  // Starting at second 30 makes the wait of 30000 ms end exactly as the minute turns to 09:06.
  phone().apps().setClock({2026, 12, 20, 9, 5, 30});
  input();
  fw::Screen& screen = phone().screen();
  uint64_t before = screen.repaints();
  input();
  phone().keys().press(int(keys::KEY_DIGITAL_1));
  EXPECT_EQ(screen.repaints(), before) << "nothing changed";
  phone().input([&] { screen.invalidate(); screen.invalidate(); });
  EXPECT_EQ(screen.repaints(), before + 1) << "two requests, one repaint";
  phone().wait(30000);
  EXPECT_EQ(screen.repaints(), before + 2) << "the standby clock's minute";
  EXPECT_TRUE(screen.showsText(u"09:06"));
  auto full = screen.frame();
  // The level is changed behind the screen's back, with no call to invalidate(). The next input
  // has to notice that the gauge differs.
  phone().hardware().battery.percent = 40;
  input();
  EXPECT_EQ(screen.repaints(), before + 3) << "the battery gauge";
  EXPECT_NE(screen.frame(), full) << "drawn anew, not the picture kept for the full battery";
}

TEST_F(ScreenTest, BacklightDimsTheShownPictureAndCountsAsAChange) {
  input();
  fw::Screen& screen = phone().screen();
  uint64_t changes = screen.changes();
  phone().input([&] { phone().levels().set(fw::Device::Backlight, 0); });
  // The backlight alters what a person sees without altering the framebuffer, so it is looked for
  // in changes() rather than repaints().
  EXPECT_EQ(screen.changes(), changes + 1);
  uint32_t drawn = screen.frame().at(120, 200), shown = screen.shown().at(120, 200);
  // Compares blue, green and red in turn and leaves out alpha. A channel drawn at 153 may be shown
  // at 39 at most, as 153 / 4 + 2 is 40; the 2 leaves room for rounding and lets a black channel
  // pass.
  for (int shift : {0, 8, 16}) EXPECT_LT((shown >> shift) & 0xFF, ((drawn >> shift) & 0xFF) / 4 + 2);
  EXPECT_EQ(screen.frame().at(120, 200), drawn) << "the framebuffer itself is unchanged";
}

TEST_F(ScreenTest, IdleAtStandbyBringsUpTheScreensaverWithItsEvent) {
  traceOn();
  // One millisecond short of the idle time, so the next wait of 1 ms hits the boundary exactly.
  phone().wait(9999);
  EXPECT_FALSE(screensaver().up());
  phone().wait(1);
  ASSERT_TRUE(screensaver().up());
  fw::Book* book = phone().books().byName("ScreensaverBook");
  ASSERT_NE(book, nullptr);
  // The screensaver's book joins standby's session and lies on top of it, instead of opening a
  // session of its own.
  EXPECT_EQ(book->session, phone().books().standbySession());
  EXPECT_EQ(phone().books().topBook(phone().books().standbySession()), book->record);
  uint32_t gui = phone().memory().read32(book->record + fw::kBookGuiOffset);
  ASSERT_NE(phone().guis().find(gui), nullptr);
  EXPECT_EQ(phone().guis().front(), phone().guis().find(gui));
  EXPECT_EQ(events(0), std::vector<std::string>{"0x000007BB"});
  EXPECT_FALSE(phone().screen().showsText(u"Tessera")) << "the firmware's own screensaver is drawn";
}

TEST_F(ScreenTest, OtherChipsRaiseTheActivationUnder0x851AndBooksMayBeRenamed) {
  // Both fields are set before traceOn(), which builds the phone.
  profile_.chip = 0x9900;
  profile_.screensaverBook = "NoctavoBook";
  traceOn();
  phone().input([&] { screensaver().activate(); });
  EXPECT_NE(phone().books().byName("NoctavoBook"), nullptr);
  EXPECT_EQ(events(0), std::vector<std::string>{"0x00000851"});
}

TEST_F(ScreenTest, KeysKeepTheIdleTimeFromRunningOutAndOnlyStandbyIdles) {
  phone().wait(8000);
  phone().keys().press(int(keys::KEY_DIGITAL_2));
  // 16 seconds have passed in all but just 8 since the key, which is under the limit of 10.
  phone().wait(8000);
  EXPECT_FALSE(screensaver().up()) << "the key started the idle time again";
  PlainGui& gui = openGui();
  phone().wait(30000);
  EXPECT_FALSE(screensaver().up()) << "not while a GUI is in front";
  // The address is read before the book is freed, because the GUI goes with its book.
  uint32_t book = gui.book();
  phone().input([&] { phone().books().free(book); });
  phone().keys().power(false);
  phone().wait(30000);
  EXPECT_FALSE(screensaver().up()) << "not while the power menu is open";
  phone().keys().press(int(keys::KEY_BACK));
  // The idle time runs anew from the Back key that closed the menu, so one full span of 10000 ms
  // is enough.
  phone().wait(10000);
  EXPECT_TRUE(screensaver().up());
}

TEST_F(ScreenTest, VolumeAndPlayLeaveTheScreensaverOtherKeysDismissIt) {
  traceOn();
  phone().input([&] { screensaver().activate(); });
  for (uint32_t key : {keys::KEY_VOL_UP, keys::KEY_VOL_DOWN, keys::KEY_PLAY}) phone().keys().press(int(key));
  EXPECT_TRUE(screensaver().up());
  phone().setKeyLock(true);
  phone().keys().press(int(keys::KEY_DIGITAL_3));
  EXPECT_TRUE(screensaver().up()) << "keys do not wake a locked phone";
  phone().setKeyLock(false);
  // Marks the trace here, so that the activation's own event is not counted among those of the
  // dismissal.
  size_t from = trace_.size();
  phone().keys().press(int(keys::KEY_DIGITAL_3));
  EXPECT_FALSE(screensaver().up());
  EXPECT_EQ(phone().books().byName("ScreensaverBook"), nullptr);
  EXPECT_EQ(events(from), std::vector<std::string>{"RETURN_TO_STANDBY_EVENT"});
  EXPECT_TRUE(phone().screen().showsText(u"Tessera"));
  // A second dismissal reports false and raises no further event, so the count below stays at one.
  phone().input([&] { EXPECT_FALSE(screensaver().dismiss()) << "nothing to dismiss"; });
  EXPECT_EQ(events(from).size(), 1u);
}

}  // namespace

// Whole sleep screens compared with golden screenshots in tests/golden (UPDATE_GOLDEN=1 writes
// them anew; a difference writes NAME.actual.png and NAME.diff.png in the build's golden-output folder).
#include <fstream>
#include <iterator>

#include "tests/applets/noctavo_fixture.h"
#include "tests/display/golden.h"

namespace {

using namespace noctavo_test;
using fw::display::testing::GoldenResult;

class NoctavoGoldenTest : public NoctavoTest {
 protected:
  void copyExample(const std::string& name) {
    std::ifstream in(std::string(EXAMPLES_DIR) + "/folder22/" + name, std::ios::binary);
    writeFile(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }

  // The example folder 22, a fixed clock and a fixed free-heap figure, so the picture holds still.
  void exampleScreen() {
    for (const char* name : {"Noctavo.ini", "Towerlog.ini", "cp1251.bin"}) copyExample(name);
    clock(2026, 12, 20, 9, 5, 9);
    freeHeap(1234567);
    startNoctavo();
  }

  void expectGolden(const std::string& name) {
    phone().input([&] { phone().screen().invalidate(); });
    GoldenResult result =
        fw::display::testing::compareWithGolden(phone().screen().shown(), std::string(GOLDEN_DIR) + "/" + name + ".png");
    if (result.outcome == GoldenResult::kOtherFonts) GTEST_SKIP() << result.message;
    EXPECT_TRUE(result.outcome == GoldenResult::kSame || result.outcome == GoldenResult::kUpdated) << result.message;
  }
};

TEST_F(NoctavoGoldenTest, ExampleSettingsWithMessagesAndMusic) {
  exampleScreen();
  phone().apps().state().setMissedEvents(0x6);
  phone().input([&] { phone().apps().media().playAudio(u"/music/Nightfall - Low Tide.mp3"); });
  screensaver();
  phone().wait(2000);
  expectGolden("noctavo_example_music");
}

// Each pass paints only what changed since the frame on the screen; a box over the sleep screen
// makes the next pass paint it all again, and the pictures agree to the bit.
TEST_F(NoctavoGoldenTest, ABoxThatComesAndGoesLeavesTheSleepScreenAsItWas) {
  exampleScreen();  // no track plays: its name would scroll on every pass
  screensaver();
  phone().wait(3000);
  phone().input([&] { phone().screen().invalidate(); });
  fw::display::Framebuffer painted = phone().screen().frame();

  int box = 0;
  phone().input([&] {
    uint32_t body = phone().texts().create({'H', 'i'}, false, fw::kFirmware);
    box = phone().boxes().show(fw::kEmptyText, body, 0xFFFF, 0, 0, fw::kFirmware);
  });
  EXPECT_NE(phone().screen().frame(), painted) << "the box shows";
  phone().input([&] { phone().boxes().close(box); });
  EXPECT_EQ(phone().screen().frame(), painted);
}

TEST_F(NoctavoGoldenTest, ExampleSettingsInRussianWithRadioChargerAndCyrillicCell) {
  profile.language = "ru";
  exampleScreen();
  phone().hardware().battery = {64, 4500, 31, 8};
  phone().hardware().keyLocked = true;
  phone().apps().state().setCell(std::vector<uint8_t>{0x3C, 0x4D, 0, 0, 0, 0, 0, 0x2B, 0x1A});
  phone().input([&] {
    phone().apps().media().setPreset(0, 1021, u"Radio One");
    phone().apps().media().radioOn(1021);
  });
  screensaver();
  expectGolden("noctavo_ru_radio_charging");
}

TEST_F(NoctavoGoldenTest, SmallDisplayWithRandomColours) {
  profile.width = 176;
  profile.height = 220;
  settings("[FONT00]0x19;[WIN00.TOP]0xC;[SECONDS]0x1;[AM_PM]0x1;"
           "[FONT01]0x6;[WIN01.TOP]0x30;[FONT02]0x5;[WIN02.TOP]0x48;[DOW_MODE]0x1;[DAY_JUSTIFY]0x2;"
           "[WIN03.TOP]0x60;[ICON01]0x1;[ICON05]0x5;[ICON17]0x11;"
           "[FONT03]0x7;[WIN04.TOP]0x7C;[CUSTOM_MSG]Good~night\n"
           "[FONT04]0x1;[WIN05.TOP]0xA8;[HEAP_FMT]0x0;[SHOW_CURRENT]0x0;[RANDOM]0x1;");
  clock(2026, 12, 20, 21, 30, 0);
  freeHeap(987654);
  startNoctavo();
  phone().apps().state().setMissedEvents(1u << 1 | 1u << 5);
  screensaver();
  expectGolden("noctavo_small_random");
}

}  // namespace

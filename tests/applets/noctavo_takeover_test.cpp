// Taking over the screensaver: the refresh each second after the first activation, gated after a
// return to standby until volume up, volume down or play, stopped by a replaced GUI, and the
// colours in use under the random-colour modes.
#include <set>

#include "tests/applets/noctavo_fixture.h"

namespace {

using namespace noctavo_test;
namespace keys = fw::keys;

// Two colour arrays matter here: colors holds what the settings file said, and rcolors holds what
// the passes draw with. The tests compare them to see when one is copied to the other or random
// values take its place.
class NoctavoTakeoverTest : public NoctavoTest {
 protected:
  std::vector<uint32_t> rcolors() {
    std::vector<uint32_t> colours;
    for (int i = 0; i < 20; i++) colours.push_back(element("rcolors", i));
    return colours;
  }
  std::vector<uint32_t> colors() {
    std::vector<uint32_t> colours;
    for (int i = 0; i < 20; i++) colours.push_back(element("colors", i));
    return colours;
  }
  std::vector<uint64_t> passTimes(size_t from) {
    std::vector<uint64_t> times;
    for (auto& pass : passes(from)) times.push_back(pass.t);
    return times;
  }
  fw::Gui* screensaverGui() { return phone().apps().screensaver().gui(); }
};

// Random colours are opaque, with a colour part that is a multiple of 1677.
void expectRandom(const std::vector<uint32_t>& colours) {
  for (uint32_t colour : colours) {
    EXPECT_EQ(colour >> 24, 0xFFu);
    EXPECT_EQ((colour & 0xFFFFFF) % 1677, 0u) << std::hex << colour;
  }
}

// The wait puts the activation at 1000 ms, so the list is the activation's own pass followed by
// five ticks. The return to standby must both remove the timer and set locked, which gates the
// following activations.
TEST_F(NoctavoTakeoverTest, FirstActivationRefreshesEverySecondUntilStandby) {
  startNoctavo();
  phone().wait(1000);
  size_t from = mark();
  screensaver();
  ASSERT_NE(screensaverGui(), nullptr);
  EXPECT_EQ(screensaverGui()->drawMethod(), symbolOf(noctavo(), "DrawScreenSaver"));
  phone().wait(5000);
  EXPECT_EQ(passTimes(from), (std::vector<uint64_t>{1000, 2000, 3000, 4000, 5000, 6000}));

  from = mark();
  standby();
  EXPECT_EQ(pendingTimersOfNoctavo(), 0u);
  EXPECT_EQ(byte("locked"), 1);
  phone().wait(3000);
  EXPECT_TRUE(passes(from).empty());
}

TEST_F(NoctavoTakeoverTest, AfterAReturnToStandbyActivationsDrawOnceUntilPlayResumes) {
  startNoctavo();
  screensaver();
  standby();
  size_t from = mark();
  screensaver();
  // An activation starts the timer without looking at locked. The first tick finds it set, draws
  // nothing and doesn't start the timer again, which leaves one pass over the three seconds.
  EXPECT_EQ(pendingTimersOfNoctavo(), 1u) << "the timer starts, and stops at its first tick";
  phone().wait(3000);
  EXPECT_EQ(passTimes(from).size(), 1u);
  EXPECT_EQ(pendingTimersOfNoctavo(), 0u);

  // Play clears locked and gets the refresh going again on the screensaver already up, with three
  // passes in the next three seconds.
  from = mark();
  phone().keys().press(int(keys::KEY_PLAY));
  EXPECT_EQ(byte("locked"), 0);
  EXPECT_TRUE(phone().apps().screensaver().up()) << "play does not dismiss the screensaver";
  auto keysSeen = records("key", from);
  ASSERT_FALSE(keysSeen.empty());
  EXPECT_FALSE(keysSeen[0]["kept"].get<bool>()) << "the key goes on to the firmware";
  phone().wait(3000);
  EXPECT_EQ(passTimes(from).size(), 3u);
}

// Without its own refresh, the sleep screen still keeps time: the firmware repaints the
// screensaver through the draw method at every change of minute.
TEST_F(NoctavoTakeoverTest, TheFirmwareRepaintsTheScreensaverEveryMinute) {
  settings(kSettings + "[SECONDS]0x1;");
  clock(2026, 12, 20, 22, 0, 0);
  startNoctavo();
  // This moves the clock to 22:00:17, so the first change of minute is 43 seconds after the
  // activation and the others follow at 60. Going to standby once before that sets locked, which
  // keeps Noctavo's own ticks out of the count.
  phone().wait(17000);
  screensaver();
  standby();
  size_t from = mark();
  screensaver();
  phone().wait(10 * 60000);
  auto drawn = passes(from);
  ASSERT_EQ(drawn.size(), 11u);  // the activation's, then one at each of the ten minutes
  for (size_t i = 1; i < drawn.size(); i++) EXPECT_EQ(drawn[i].t - drawn[i - 1].t, i == 1 ? 43000u : 60000u);
  EXPECT_EQ(drawn.back().textAt(kTimeTop), "22:10:00");
}

// With no screensaver up, the volume keys must neither clear locked nor start a timer; otherwise
// the next activation would refresh as if play had been pressed on it.
TEST_F(NoctavoTakeoverTest, VolumeKeysAtStandbyChangeNothing) {
  startNoctavo();
  screensaver();
  standby();
  size_t from = mark();
  phone().keys().press(int(keys::KEY_VOL_UP));
  phone().keys().press(int(keys::KEY_VOL_DOWN));
  EXPECT_EQ(byte("locked"), 1);
  EXPECT_TRUE(records("timer", from).empty());
}

// Any key that isn't one of the three ends the screensaver, tried here with a digit. The refresh
// stops through the single event that the dismissal raises, with no tick needed.
TEST_F(NoctavoTakeoverTest, OtherKeysDismissTheScreensaverAndStopTheRefresh) {
  startNoctavo();
  screensaver();
  size_t from = mark();
  phone().keys().press(int(keys::KEY_DIGITAL_5));
  EXPECT_FALSE(phone().apps().screensaver().up());
  EXPECT_EQ(phone().books().byName("ScreensaverBook"), nullptr);
  auto events = records("event", from);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["name"], "RETURN_TO_STANDBY_EVENT");
  EXPECT_EQ(pendingTimersOfNoctavo(), 0u);
  EXPECT_TRUE(phone().screen().showsText(u"Tessera")) << "back at standby";
}

TEST_F(NoctavoTakeoverTest, ReplacedGuiStopsTheRefreshAtTheNextTick) {
  startNoctavo();
  screensaver();
  // Half a second past a tick, so the GUI is replaced while a timer is pending. The tick that
  // follows finds a GUI it didn't take over, and it must end the refresh without drawing.
  phone().wait(1500);
  auto& apps = phone().apps();
  phone().guis().create<fw::apps::ScreensaverGui>(apps.screensaver().book(), fw::kFirmware, apps.screensaver(),
                                                  apps.clock(), apps.language()).show();
  size_t from = mark();
  phone().wait(3000);
  EXPECT_TRUE(passes(from).empty());
  EXPECT_EQ(pendingTimersOfNoctavo(), 0u);

  // The next activation takes the new GUI.
  standby();
  // One pass at this moment is enough: the return to standby set locked, so the activation draws
  // once, now through the new GUI.
  from = mark();
  screensaver();
  EXPECT_EQ(passes(from).size(), 1u);
}

// The event is raised by hand with no screensaver on top, so there is nothing to take over: no
// timer and no pass. The handler still copies colors to rcolors and then reads the file, in that
// order, so the old [COLOR00] is in use while the new flags already count.
TEST_F(NoctavoTakeoverTest, ActivationWithoutTheScreensaverOnTopStillRereadsTheSettings) {
  settings(kSettings + "[COLOR00]0xFF010203;[RANDOM]0x0;");
  startNoctavo();
  settings(kSettings + "[COLOR00]0xFF040506;[SECONDS]0x1;");
  size_t from = mark();
  phone().input([&] { phone().hooks().raiseEvent(0x7BB); });
  EXPECT_TRUE(records("timer", from).empty());
  EXPECT_TRUE(passes(from).empty());
  EXPECT_EQ(element("rcolors", 0), 0xFF010203u) << "the colours in use are taken before the read";
  EXPECT_EQ(byte("seconds"), 1);
}

// The file changes after the load. The first activation copies the old colours before it reads the
// new ones, so the change waits in colors until the second activation copies it.
TEST_F(NoctavoTakeoverTest, ChangedColourShowsFromTheSecondActivation) {
  settings(kSettings + "[COLOR00]0xFF010203;");
  startNoctavo();
  settings(kSettings + "[COLOR00]0xFF040506;");
  screensaver();
  EXPECT_EQ(repaint().at(kTimeTop)->at("color"), "0xFF010203");
  standby();
  screensaver();
  EXPECT_EQ(repaint().at(kTimeTop)->at("color"), "0xFF040506");
}

// The mode was read when Noctavo started, so it already applies to the first activation. The ticks
// during the wait must leave the colours alone.
TEST_F(NoctavoTakeoverTest, RandomModeOneGivesNewColoursAtEachActivation) {
  settings(kSettings + "[RANDOM]0x1;");
  startNoctavo();
  screensaver();
  auto first = rcolors();
  expectRandom(first);
  EXPECT_NE(first, colors());
  phone().wait(2000);
  EXPECT_EQ(rcolors(), first) << "not at the ticks";
  standby();
  screensaver();
  EXPECT_NE(rcolors(), first);
  expectRandom(rcolors());
}

TEST_F(NoctavoTakeoverTest, RandomModeTwoGivesNewColoursAtEachKeyHookCallForTheThreeKeys) {
  settings(kSettings + "[RANDOM]0x2;");
  startNoctavo();
  // Colours in use are all zero until the first activation fills them, so zeros here show that the
  // key was ignored.
  phone().keys().press(int(keys::KEY_VOL_UP));  // no screensaver: nothing
  EXPECT_EQ(rcolors(), std::vector<uint32_t>(20, 0));
  screensaver();
  EXPECT_EQ(rcolors(), colors());
  auto before = rcolors();
  // Press and release are sent separately so that the colours can be read between them. Each is a
  // call of the key hook and draws new colours.
  phone().keys().event(int(keys::KEY_VOL_DOWN), keys::KBD_SHORT_PRESS);
  auto afterPress = rcolors();
  expectRandom(afterPress);
  EXPECT_NE(afterPress, before);
  phone().keys().event(int(keys::KEY_VOL_DOWN), keys::KBD_SHORT_RELEASE);
  EXPECT_NE(rcolors(), afterPress) << "whatever the press mode";
}

// The mark precedes the activation, so its pass counts along with the two ticks. Three different
// time colours show that the values are drawn anew for each pass.
TEST_F(NoctavoTakeoverTest, RandomModeThreeGivesNewColoursAtEveryPass) {
  settings(kSettings + "[RANDOM]0x3;");
  startNoctavo();
  size_t from = mark();
  screensaver();
  phone().wait(2000);
  auto drawn = passes(from);
  ASSERT_EQ(drawn.size(), 3u);
  std::set<std::string> timeColours;
  for (auto& pass : drawn) timeColours.insert(pass.at(kTimeTop)->at("color").get<std::string>());
  EXPECT_EQ(timeColours.size(), 3u);
  expectRandom(rcolors());
}

}  // namespace

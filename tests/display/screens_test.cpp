// The firmware's own screens at the display sizes the phone profiles use.
#include <gtest/gtest.h>

#include "firmware/display/display.h"
#include "firmware/apps/screensaver_drawing.h"
#include "firmware/apps/standby_drawing.h"
#include "firmware/gui/list_menu_drawing.h"
#include "firmware/gui/message_box_drawing.h"
#include "firmware/input/power_menu_drawing.h"
#include "tests/display/ink.h"

namespace fw::display {
namespace {

using testing::inkBox;

// The fixture fills the framebuffer with it, so a pixel that still has this colour after drawing
// was never painted.
constexpr Argb kMarker = 0xFFFF00FF;  // a colour no screen uses

// Tests for strong blue with little red and ignores green: 0xFF3B7BF2 has blue 242 and red 59 and
// passes, while white and kMarker fail through their red of 255.
bool isHighlight(Argb p) { return (p & 0xFF) > 150 && ((p >> 16) & 0xFF) < 110; }

// Rows of column x that show the blue cursor highlight (below a title bar of the same blue).
std::optional<Box> highlightRows(const Framebuffer& fb, int x) {
  std::optional<Box> rows;
  // Highlight-coloured rows that start at the top edge count as the title bar and are skipped. If
  // they fill the whole column, nothing is left and the result is empty.
  int top = 0;
  while (top < fb.height() && isHighlight(fb.at(x, top))) ++top;
  for (int y = top; y < fb.height(); ++y) {
    if (!isHighlight(fb.at(x, y))) continue;
    if (!rows) rows = Box{x, y, x, y};
    // Only the lower end moves, so the box runs from the first highlighted row to the last,
    // including any gaps between them, such as text crossing the column.
    rows->y2 = y;
  }
  return rows;
}

class ScreensTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  Fonts fonts;
  // Its size comes from the test parameter, so each test runs on a fresh screen of every listed
  // size.
  Framebuffer fb{GetParam().first, GetParam().second, kMarker};
};

TEST_P(ScreensTest, StandbyCoversTheScreenAndShowsTheSoftKeys) {
  StandbyView view;
  view.time = glyphsFromUtf8("23:59");
  view.date = glyphsFromUtf8("Thu, 31 December 2026");
  view.operatorName = glyphsFromUtf8("Operator");
  drawStandby(fb, fonts, view);
  for (Argb pixel : fb.pixels()) ASSERT_NE(pixel, kMarker);
  // Kept as the picture without soft keys, so that the second drawing can be compared with it.
  Framebuffer bare = fb;
  view.leftSoftKey = glyphsFromUtf8("Menu");
  view.rightSoftKey = glyphsFromUtf8("Names");
  drawStandby(fb, fonts, view);
  int w = fb.width(), h = fb.height();
  auto changed = [&](const Box& part) {
    for (int y = part.y1; y <= part.y2; ++y)
      for (int x = part.x1; x <= part.x2; ++x)
        if (fb.at(x, y) != bare.at(x, y)) return true;
    return false;
  };
  // On 240x320 this is columns 0 to 80 of the bottom 20 rows. The right key is looked for in the
  // last third, and everything down to row h - 40 must be unchanged.
  EXPECT_TRUE(changed({0, h - 20, w / 3, h - 1}));
  EXPECT_TRUE(changed({w * 2 / 3, h - 20, w - 1, h - 1}));
  EXPECT_FALSE(changed({0, 0, w - 1, h - 40}));
}

TEST_P(ScreensTest, DefaultScreensaverIsDarkWithTheClockInTheMiddle) {
  drawDefaultScreensaver(fb, fonts, glyphsFromUtf8("09:05"), glyphsFromUtf8("Sun, 20 Dec"));
  auto ink = inkBox(fb, 0xFF000000);
  ASSERT_TRUE(ink);
  // Centred ink has equal margins, so x1 + x2 equals the width minus 1. The tolerance of 8 on the
  // sum allows the middle to be 4 pixels off.
  EXPECT_NEAR(ink->x1 + ink->x2, fb.width() - 1, 8);
  EXPECT_GT(ink->y1, fb.height() / 8);
  EXPECT_LT(ink->y2, fb.height() * 7 / 8);
  for (Argb pixel : fb.pixels()) ASSERT_EQ(pixel >> 24, 0xFFu);
}

TEST_P(ScreensTest, MessageBoxIsCentredOverTheScreenAndFitsLongText) {
  // A plain black background lets inkBox find the message box alone.
  fb.fill(0xFF000000);
  Framebuffer before = fb;
  MessageBoxView box{{}, glyphsFromUtf8("Noctavo is already running and this line is far too long to fit.\nClosing elf."), 0};
  drawMessageBox(fb, fonts, box);
  auto ink = inkBox(fb, 0xFF000000);
  ASSERT_TRUE(ink);
  EXPECT_NEAR(ink->x1 + ink->x2, fb.width() - 1, 2);
  EXPECT_NEAR(ink->y1 + ink->y2, fb.height() - 1, 2);
  // Text too long for one line must not push the box out to the edges of the screen.
  EXPECT_GT(ink->x1, 0);
  EXPECT_LT(ink->x2, fb.width() - 1);
  EXPECT_EQ(fb.at(0, 0), before.at(0, 0));  // what was shown stays around the box

  // A header makes the box taller.
  Framebuffer withHeader(fb.width(), fb.height(), 0xFF000000);
  box.header = glyphsFromUtf8("Noctavo");
  drawMessageBox(withHeader, fonts, box);
  auto headed = inkBox(withHeader, 0xFF000000);
  ASSERT_TRUE(headed);
  EXPECT_GT(headed->height(), ink->height());
}

TEST_P(ScreensTest, MessageBoxPicturesShowWholeAndLargeOnesAreReduced) {
  constexpr Argb kPictureColor = 0xFF12ABCD;
  auto countPicture = [&] {
    return std::count(fb.pixels().begin(), fb.pixels().end(), kPictureColor);
  };
  Image picture{100, 100, std::vector<Argb>(100 * 100, kPictureColor)};
  MessageBoxView box{glyphsFromUtf8("Step"), glyphsFromUtf8("Score 12"), 0, &picture};
  drawMessageBox(fb, fonts, box);
  // An exact count works only if the picture is neither scaled, clipped nor blended, even on the
  // 176 pixel wide screen.
  EXPECT_EQ(countPicture(), 100 * 100);  // shown at its own size on every screen

  Image large{600, 600, std::vector<Argb>(600 * 600, kPictureColor)};
  box.picture = &large;
  // Clears the first picture, whose pixels have the same colour and would be counted again.
  fb.fill(kMarker);
  drawMessageBox(fb, fonts, box);
  auto shown = countPicture();
  // The reduced picture must stay recognisable yet cover less than half of the screen, which is
  // under 19,360 pixels on 176x220.
  EXPECT_GT(shown, 60 * 60);
  EXPECT_LT(shown, fb.width() * fb.height() / 2);
}

TEST_P(ScreensTest, ListMenuHighlightFollowsTheCursorAndScrolls) {
  ListMenuView view;
  view.title = glyphsFromUtf8("Sessions");
  // Thirty items are more than fit on the screen, so reaching item 29 requires scrolling.
  for (int i = 0; i < 30; ++i) view.items.push_back({glyphsFromUtf8("Item " + std::to_string(i)), {}});
  view.items[2].secondText = glyphsFromUtf8("first line\nsecond line");
  int probe = fb.width() - 20;
  std::vector<Box> bands;
  // The results are kept in this order, so bands[3] belongs to cursor 29, bands[4] to 99 and
  // bands[5] to -3. The framebuffer is not cleared in between, so each drawing must cover the
  // previous highlight.
  for (int cursor : {0, 1, 2, 29, 99, -3}) {
    view.cursor = cursor;
    drawListMenu(fb, fonts, view);
    auto band = highlightRows(fb, probe);
    ASSERT_TRUE(band) << "cursor " << cursor;
    bands.push_back(*band);
  }
  int step = bands[1].y1 - bands[0].y1;
  EXPECT_GT(step, 10);
  // The open item grows downwards, so its top is still exactly one step below the item before it.
  EXPECT_EQ(bands[2].y1 - bands[1].y1, step);
  EXPECT_GT(bands[2].height(), bands[1].height());  // the second text opens under the cursor
  EXPECT_LT(bands[3].y2, fb.height() - 1);          // the last item scrolled into view
  EXPECT_GT(bands[3].y1, bands[1].y1);
  EXPECT_EQ(bands[4].y1, bands[3].y1);              // a cursor past the end shows the last item
  // A negative cursor shows the first item.
  EXPECT_EQ(bands[5].y1, bands[0].y1);
}

TEST_P(ScreensTest, OptionsAndPowerMenusDimWhatIsBehind) {
  ListMenuView view;
  view.title = glyphsFromUtf8("Sessions");
  view.items = {{glyphsFromUtf8("Standby"), {}}, {glyphsFromUtf8("Noctavo"), {}}};
  drawListMenu(fb, fonts, view);
  Framebuffer plain = fb;
  view.optionsMenu = {glyphsFromUtf8("About"), glyphsFromUtf8("Close")};
  drawListMenu(fb, fonts, view);
  // This point near the right edge must lie outside the options menu, where the list is dimmed
  // instead of covered.
  int x = fb.width() - 3, y = fb.height() / 2;
  // Compares the blue channel before and after: dimming has to take away more than half of it.
  EXPECT_LT(fb.at(x, y) & 0xFF, (plain.at(x, y) & 0xFF) / 2);
  EXPECT_TRUE(highlightRows(fb, fb.width() / 3));

  fb.fill(0xFFFFFFFF);
  drawPowerMenu(fb, fonts, {{glyphsFromUtf8("Power off"), glyphsFromUtf8("Silent mode")}, 1});
  // White starts at 0xFF, so less than 0x80 in the corner means that at least half the light is
  // gone.
  EXPECT_LT(fb.at(0, 0) & 0xFF, 0x80u);
  auto band = highlightRows(fb, fb.width() / 2);
  ASSERT_TRUE(band);
  // With two rows in a centred menu, the second begins near the middle of the screen; the 5 pixels
  // leave room for borders.
  EXPECT_GT(band->y1, fb.height() / 2 - 5);  // the second row is the highlighted one

  drawPoweredOff(fb);
  // Compared with a completely black screen, so no trace of the power menu may remain.
  EXPECT_EQ(fb, Framebuffer(fb.width(), fb.height(), 0xFF000000));
}

// Runs every test once for each size and appends the size to its name, for example 240x320, so a
// failure tells which display it concerns.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreensTest, ::testing::Values(std::pair{240, 320}, std::pair{176, 220}, std::pair{320, 240}),
                         [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

}  // namespace
}  // namespace fw::display

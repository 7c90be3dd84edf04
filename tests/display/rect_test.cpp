/*
 * Checks Painter::rect, which fills a box with a vertical gradient between two colours. Both
 * corners of the box are inclusive, and each test compares exact pixels on a 20 by 12 black
 * screen.
 */
#include <gtest/gtest.h>

#include "firmware/display/display.h"

namespace fw::display {
namespace {

// Members are initialised in the order of declaration, so fonts and fb must stay above the painter
// built from them.
class RectTest : public ::testing::Test {
 protected:
  Fonts fonts;
  Framebuffer fb{20, 12, 0xFF000000};
  Painter painter{fb, fonts};
};

TEST_F(RectTest, GradientRunsFromTopRowToBottomRowInclusive) {
  painter.rect({2, 1, 5, 5}, 0xFF000000, 0xFFFF8040);
  // Five rows: 0, 1/4, 2/4, 3/4 and all of the way.
  Argb expected[] = {0xFF000000, 0xFF402010, 0xFF804020, 0xFFBF6030, 0xFFFF8040};
  // Each channel is interpolated and rounded on its own: a quarter of 0xFF is 63.75, which becomes
  // 0x40.
  for (int row = 0; row < 5; ++row) {
    for (int x = 2; x <= 5; ++x) EXPECT_EQ(fb.at(x, 1 + row), expected[row]) << "row " << row << " x " << x;
  }
  for (int x : {1, 6}) EXPECT_EQ(fb.at(x, 3), 0xFF000000u);
  for (int y : {0, 6}) EXPECT_EQ(fb.at(3, y), 0xFF000000u);
}

TEST_F(RectTest, ClippingKeepsTheWholeRectanglesGradient) {
  painter.rect({-4, -10, 30, 21}, 0xFF000000, 0xFF1F0000);  // 32 rows, red rises 1 every row
  // The gradient counts from the unclipped top at row -10, so screen row 0 already has red 10 and
  // row 11 has red 21.
  for (int y = 0; y < fb.height(); ++y) EXPECT_EQ(fb.at(0, y), 0xFF000000u | uint32_t(10 + y) << 16) << y;
  EXPECT_EQ(fb.at(19, 11), fb.at(0, 11));
}

TEST_F(RectTest, SingleRowSwappedCornersAndOffScreen) {
  // The x corners are given in reverse. A single row has no steps between top and bottom, so it
  // takes the top colour.
  painter.rect({8, 4, 3, 4}, 0xFF00FF00, 0xFF0000FF);
  EXPECT_EQ(fb.at(3, 4), 0xFF00FF00u);
  EXPECT_EQ(fb.at(8, 4), 0xFF00FF00u);
  Framebuffer before = fb;
  painter.rect({25, 0, 40, 5}, 0xFFFFFFFF, 0xFFFFFFFF);
  painter.rect({0, -9, 5, -1}, 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(fb, before);
}

TEST_F(RectTest, TranslucentColoursBlendAndTransparentOnesDrawNothing) {
  fb.fill(0xFF000000);
  painter.rect({0, 0, 19, 11}, 0x00FFFFFF, 0x00FFFFFF);
  EXPECT_EQ(fb, Framebuffer(20, 12, 0xFF000000));
  painter.rect({0, 0, 19, 11}, 0x80FFFFFF, 0x80FFFFFF);
  EXPECT_EQ(fb.at(7, 7), 0xFF808080u);
}

}  // namespace
}  // namespace fw::display

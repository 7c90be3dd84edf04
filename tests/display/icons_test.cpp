/*
 * Checks the icon table and the drawing of its icons. The tests draw in white on a black
 * framebuffer and let inkBox find the pixels that changed, which are then held against the cell
 * given by the position, iconWidth and the height. Icons with no picture, unknown numbers and
 * cells partly off the screen are covered as well.
 */
#include <gtest/gtest.h>

#include <set>

#include "firmware/display/display.h"
#include "tests/display/ink.h"

namespace fw::display {
namespace {

using testing::inkBox;

TEST(Icons, TableHasTheEventIconsWithDistinctNumbers) {
  // A set drops duplicates, so its size equals the table's only if no number occurs twice.
  std::set<uint32_t> numbers;
  std::set<std::string> names;
  for (const IconInfo& icon : iconTable()) {
    numbers.insert(icon.number);
    names.insert(icon.name);
  }
  EXPECT_EQ(numbers.size(), iconTable().size());
  for (const char* name : {"info", "missed call", "message", "e-mail", "alarm", "voice mail", "music", "radio",
                           "charging", "key lock", "silent", "separator", "missed event", "battery", "calendar",
                           "bluetooth"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
  EXPECT_TRUE(numbers.count(0x00));
  EXPECT_TRUE(numbers.count(0x20));
}

TEST(Icons, EachDrawsInsideItsCellAtEveryHeight) {
  Fonts fonts;
  for (int height : {8, 12, 24, 60}) {
    for (const IconInfo& icon : iconTable()) {
      Framebuffer fb(200, 100, 0xFF000000);
      Painter(fb, fonts).icon(icon.number, 10, 20, height, 0xFFFFFFFF);
      // The cell is inclusive: an icon 24 wide drawn at x = 10 may ink columns 10 to 33.
      int width = iconWidth(icon.number, height);
      auto ink = inkBox(fb, 0xFF000000);
      ASSERT_TRUE(ink) << icon.name << " at " << height;
      EXPECT_GE(ink->x1, 10) << icon.name;
      EXPECT_LE(ink->x2, 10 + width - 1) << icon.name;
      EXPECT_GE(ink->y1, 20) << icon.name;
      EXPECT_LE(ink->y2, 20 + height - 1) << icon.name;
      // The separator is narrow by design, so the size and solidity checks below do not apply to
      // it; the cell checks above do.
      if (icon.number == 0x20) continue;
      // The longer side counts, so a flat or a slim icon passes: at height 24 it needs 18 pixels
      // in one direction.
      EXPECT_GE(std::max(ink->width(), ink->height()), height * 3 / 4) << icon.name << " at " << height;  // not a speck
      // Some pixels are fully inked: the shapes are solid, not a blur.
      bool solid = false;
      for (Argb pixel : fb.pixels()) solid = solid || pixel == 0xFFFFFFFF;
      // Below 12 pixels the strokes may be too thin to cover any pixel fully, so only the larger
      // heights must show pure white.
      EXPECT_TRUE(solid || height < 12) << icon.name << " at " << height;
    }
  }
}

TEST(Icons, SeparatorIsNarrowNoneIsEmptyUnknownShows) {
  EXPECT_LT(iconWidth(0x20, 24), 12);
  EXPECT_EQ(iconWidth(kIconNone, 24), 0);
  Fonts fonts;
  Framebuffer fb(60, 40, 0xFF000000);
  Painter painter(fb, fonts);
  painter.icon(kIconNone, 0, 0, 24, 0xFFFFFFFF);
  EXPECT_FALSE(inkBox(fb, 0xFF000000));
  painter.icon(0x7777, 0, 0, 24, 0xFFFFFFFF);  // no such icon: a hollow box
  auto ink = inkBox(fb, 0xFF000000);
  ASSERT_TRUE(ink);
  // The middle of the ink still has the background colour, which tells a hollow box from a filled
  // one.
  EXPECT_EQ(fb.at((ink->x1 + ink->x2) / 2, (ink->y1 + ink->y2) / 2), 0xFF000000u);
  // Icons drawn partly off the screen are clipped, not wrapped.
  fb.fill(0xFF000000);
  // The cell spans columns -12 to 11 and rows 30 to 53 on a screen 60 by 40, so it is cut at the
  // left and at the bottom. Wrapped pixels would turn up at the right edge or in the top rows and
  // break the two limits below.
  painter.icon(0x01, -12, 30, 24, 0xFFFFFFFF);
  ink = inkBox(fb, 0xFF000000);
  ASSERT_TRUE(ink);
  EXPECT_LE(ink->x2, 11);
  EXPECT_GE(ink->y1, 30);
}

}  // namespace
}  // namespace fw::display

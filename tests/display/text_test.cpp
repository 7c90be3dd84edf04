#include <gtest/gtest.h>

#include <limits>

#include "firmware/display/display.h"
#include "tests/display/ink.h"

namespace fw::display {
namespace {

using testing::inkBox;

constexpr Argb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
const FontSpec kSans20{FontSpec::Sans, FontSpec::Regular, 20};

TEST(FontCode, DecodesFamilyStyleAndSize) {
  struct Case { uint32_t code; FontSpec::Family family; FontSpec::Style style; int pixels; };
  for (const Case& c : {Case{0x1014, FontSpec::Sans, FontSpec::Regular, 20}, Case{0x110E, FontSpec::Sans, FontSpec::Bold, 14},
                        Case{0x1219, FontSpec::Sans, FontSpec::Oblique, 25},
                        Case{0x1316, FontSpec::Sans, FontSpec::BoldOblique, 22},
                        Case{0x2107, FontSpec::SansMonoBold, FontSpec::Bold, 7},
                        Case{0x211D, FontSpec::SansMonoBold, FontSpec::Bold, 29},
                        Case{0x3010, FontSpec::Icons, FontSpec::Regular, 16}, Case{0x1064, FontSpec::Sans, FontSpec::Regular, 100},
                        Case{0x10FF, FontSpec::Sans, FontSpec::Regular, 255}}) {
    auto font = fontFromCode(c.code);
    ASSERT_TRUE(font) << std::hex << c.code;
    EXPECT_EQ(font->family, c.family) << std::hex << c.code;
    EXPECT_EQ(font->style, c.style) << std::hex << c.code;
    EXPECT_EQ(font->pixels, c.pixels) << std::hex << c.code;
  }
  for (uint32_t code : {0u, 0xFFu, 0x1000u, 0x4014u, 0x0014u, 0x1414u, 0x11014u, 0x78000000u}) {
    EXPECT_FALSE(fontFromCode(code)) << std::hex << code;
  }
}

TEST(Fonts, EveryStyleAndFamilyRendersItsOwnFace) {
  Fonts fonts;
  Glyphs sample = glyphsFromUtf8("Wide Text");
  std::vector<int> widths;
  for (uint32_t code : {0x1014u, 0x1114u, 0x1214u, 0x1314u, 0x2114u}) widths.push_back(fonts.textWidth(*fontFromCode(code), sample));
  EXPECT_LT(widths[0], widths[1]);  // bold is wider
  EXPECT_NE(widths[1], widths[4]);  // monospace differs
  // Monospace: every character has the same advance.
  FontSpec mono = *fontFromCode(0x2114);
  EXPECT_EQ(fonts.textWidth(mono, glyphsFromUtf8("iiii")), fonts.textWidth(mono, glyphsFromUtf8("WWWW")));
  EXPECT_THROW(Fonts("/nonexistent-font-folder"), std::runtime_error);
}

TEST(Fonts, WidthsAddUpAndControlCharactersTakeNoRoom) {
  Fonts fonts;
  EXPECT_EQ(fonts.textWidth(kSans20, {}), 0);
  int one = fonts.textWidth(kSans20, glyphsFromUtf8("0"));
  EXPECT_GT(one, 5);
  EXPECT_EQ(fonts.textWidth(kSans20, glyphsFromUtf8("0000")), 4 * one);
  EXPECT_EQ(fonts.textWidth(kSans20, Glyphs{'0', 0x0D, 0x09, '0'}), 2 * one);
  EXPECT_GE(fonts.lineHeight(kSans20), 20);
  EXPECT_LT(fonts.ascent(kSans20), fonts.lineHeight(kSans20));
}

class TextTest : public ::testing::Test {
 protected:
  Fonts fonts;
  Framebuffer fb{200, 120, kBlack};
  Painter painter{fb, fonts};
  int lineHeight = fonts.lineHeight(kSans20);
};

TEST_F(TextTest, JustificationPlacesTheLineInTheBox) {
  Glyphs text = glyphsFromUtf8("HI");
  const Box box{20, 10, 179, 60};
  int width = fonts.textWidth(kSans20, text);
  std::vector<Box> inks;
  for (int justify : {int(kLeft), int(kRight), int(kCentre), 7}) {
    fb.fill(kBlack);
    painter.text(text, kSans20, justify, box, kWhite);
    auto ink = inkBox(fb, kBlack);
    ASSERT_TRUE(ink) << justify;
    inks.push_back(*ink);
  }
  // "H" has a small left side bearing; the ink is within a few pixels of the pen positions.
  EXPECT_NEAR(inks[0].x1, box.x1, 3);
  EXPECT_NEAR(inks[1].x2, box.x2, 3);
  EXPECT_NEAR(inks[1].x1, box.x2 + 1 - width, 3);
  int centre = (inks[2].x1 + inks[2].x2) / 2;
  EXPECT_NEAR(centre, (box.x1 + box.x2) / 2, 2);
  EXPECT_EQ(inks[3].x1, inks[0].x1);  // unknown codes justify left
  for (const Box& ink : inks) {
    EXPECT_GE(ink.y1, box.y1);
    EXPECT_LT(ink.y2, box.y1 + lineHeight);  // capitals sit inside the first line
  }
}

TEST_F(TextTest, LinesBreakOnlyAtLineFeedAndStackByLineHeight) {
  const Box box{0, 5, 199, 119};
  painter.text(glyphsFromUtf8("H\nH\n\nH"), kSans20, kLeft, box, kWhite);
  std::vector<int> tops;
  for (int line = 0; line < 4; ++line) {
    int top = box.y1 + line * lineHeight;
    auto ink = inkBox(fb, kBlack, {0, top, 199, top + lineHeight - 1});
    tops.push_back(ink ? ink->y1 - top : -1);
  }
  EXPECT_GE(tops[0], 0);
  EXPECT_EQ(tops[1], tops[0]);
  EXPECT_EQ(tops[2], -1);  // the empty line
  EXPECT_EQ(tops[3], tops[0]);

  // No wrapping: a line wider than its box runs on and is cut at the box's edge.
  fb.fill(kBlack);
  painter.text(glyphsFromUtf8("HHHHHHHHHHHHHHHHHHHH"), kSans20, kLeft, {10, 0, 60, 119}, kWhite);
  auto ink = inkBox(fb, kBlack);
  ASSERT_TRUE(ink);
  EXPECT_EQ(ink->x2, 60);
  EXPECT_LT(ink->y2, lineHeight);
}

TEST_F(TextTest, ClipsToTheBoxAndTheScreen) {
  Glyphs text = glyphsFromUtf8("Hg\nHg\nHg");
  // Box cuts the text in the middle of the second line.
  painter.text(text, kSans20, kLeft, {30, 20, 199, 20 + lineHeight + lineHeight / 2}, kWhite);
  auto ink = inkBox(fb, kBlack);
  ASSERT_TRUE(ink);
  EXPECT_GE(ink->x1, 30);
  EXPECT_EQ(ink->y2, 20 + lineHeight + lineHeight / 2);

  // Boxes that start off the screen: negative left edge (a marquee) and bottom past the end.
  fb.fill(kBlack);
  painter.text(glyphsFromUtf8("\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"), kSans20, kLeft, {-85, 100, 199, 100 + 192}, kWhite);
  ink = inkBox(fb, kBlack);
  ASSERT_TRUE(ink);
  EXPECT_EQ(ink->x1, 0);
  EXPECT_LE(ink->y2, 119);

  // A box wholly outside, an empty box and a transparent colour draw nothing.
  fb.fill(kBlack);
  painter.text(text, kSans20, kLeft, {0, 130, 199, 300}, kWhite);
  painter.text(text, kSans20, kLeft, {50, 0, 49, 119}, kWhite);
  painter.text(text, kSans20, kLeft, {0, 0, 199, 119}, 0x00FFFFFF);
  EXPECT_FALSE(inkBox(fb, kBlack));
}

TEST_F(TextTest, BoxesAtTheEndsOfTheCoordinateRangeAreSafe) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  Glyphs text = glyphsFromUtf8("H\nH");
  text.push_back(kIconBase | 0x01);
  for (int justify : {int(kLeft), int(kRight), int(kCentre)}) {
    for (const Box& box : {Box{kMin, kMin, kMax, kMax}, Box{kMin, 0, -1, 119}, Box{kMax - 5, 0, kMax, kMax},
                           Box{-100, kMin, 300, kMin + 50}}) {
      painter.text(text, kSans20, justify, box, kWhite);
    }
  }
  painter.rect({kMin, kMin, kMax, kMax}, 0xFF000000, 0xFFFFFFFF);
  painter.icon(0x01, kMin, kMax, 24, kWhite);
  painter.image(Image{2, 2, std::vector<Argb>(4, kWhite)}, kMax, kMin);
  // The gradient over the whole range is the middle of its run on the small screen.
  EXPECT_EQ(fb.at(0, 0), 0xFF808080u);
}

TEST_F(TextTest, ColourOpacityScalesTheInk) {
  painter.text(glyphsFromUtf8("\u2588"), kSans20, kLeft, {0, 0, 199, 119}, 0xFFFFFFFF);
  auto ink = inkBox(fb, kBlack);
  ASSERT_TRUE(ink);
  int x = (ink->x1 + ink->x2) / 2, y = (ink->y1 + ink->y2) / 2;  // inside the full block
  EXPECT_EQ(fb.at(x, y), 0xFFFFFFFFu);
  fb.fill(kBlack);
  painter.text(glyphsFromUtf8("\u2588"), kSans20, kLeft, {0, 0, 199, 119}, 0x80FF0000);
  EXPECT_EQ(fb.at(x, y), 0xFF800000u);
}

TEST_F(TextTest, IconsInTextAreAsTallAsTheLine) {
  Glyphs line{kIconBase | 0x01, kIconSeparator, kIconBase | 0x02};
  int expectedWidth = iconWidth(0x01, lineHeight) + iconWidth(0x20, lineHeight) + iconWidth(0x02, lineHeight);
  EXPECT_EQ(fonts.textWidth(kSans20, line), expectedWidth);
  EXPECT_EQ(iconWidth(0x01, lineHeight), lineHeight);
  painter.text(line, kSans20, kCentre, {0, 10, 199, 10 + 192}, kWhite);
  auto ink = inkBox(fb, kBlack);
  ASSERT_TRUE(ink);
  EXPECT_GE(ink->y1, 10);
  EXPECT_LT(ink->y2, 10 + lineHeight);
  EXPECT_GT(ink->y2 - ink->y1, lineHeight * 2 / 3);  // the icons fill most of the line
  EXPECT_NEAR(ink->x1 + ink->x2, 199, 4);

  // kIconNone takes no room and draws nothing; the line can hold text and icons together.
  fb.fill(kBlack);
  painter.text(Glyphs{kIconBase | kIconNone}, kSans20, kLeft, {0, 0, 199, 119}, kWhite);
  EXPECT_FALSE(inkBox(fb, kBlack));
  EXPECT_EQ(fonts.textWidth(kSans20, Glyphs{'A', kIconBase | kIconNone, 'A'}), fonts.textWidth(kSans20, Glyphs{'A', 'A'}));
}

}  // namespace
}  // namespace fw::display

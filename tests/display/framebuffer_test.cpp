/*
 * Checks the pixel operations that drawing rests on: setting and blending single points, blending
 * a row at once, and dimming a finished picture for the backlight. The single-pixel blend is
 * checked against fixed values first and then serves as the reference for the row blend.
 */
#include <gtest/gtest.h>

#include <random>

#include "firmware/display/blend.h"
#include "firmware/display/display.h"

namespace fw::display {
namespace {

TEST(Framebuffer, SetAndBlendIgnorePointsOffTheScreen) {
  Framebuffer fb(4, 3, 0xFF000000);
  // Each point is just past one of the four edges; (3, 2), set below, is the last one inside.
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) {
    fb.set(x, y, 0xFFFFFFFF);
    fb.blend(x, y, 0xFFFFFFFF, 255);
  }
  EXPECT_EQ(fb, Framebuffer(4, 3, 0xFF000000));
  fb.set(3, 2, 0xFF123456);
  EXPECT_EQ(fb.at(3, 2), 0xFF123456u);
  EXPECT_THROW(Framebuffer(0, 5), std::invalid_argument);
}

TEST(Framebuffer, BlendUsesAlphaAsOpacityTimesCoverage) {
  struct Case { Argb color; uint8_t coverage; Argb expected; };
  // Over black, a channel becomes its value times alpha times coverage, each out of 255: alpha
  // 0x80 with coverage 128 gives 255 * 128/255 * 128/255, about 64, or 0x40. The pixel below stays
  // opaque.
  for (const Case& c : {Case{0xFFFFFFFF, 255, 0xFFFFFFFF}, Case{0x00FFFFFF, 255, 0xFF000000},
                        Case{0x80FFFFFF, 255, 0xFF808080}, Case{0xFFFFFFFF, 128, 0xFF808080},
                        Case{0xFF00FF00, 0, 0xFF000000}, Case{0x80FF0000, 128, 0xFF400000}}) {
    Framebuffer fb(1, 1, 0xFF000000);
    fb.blend(0, 0, c.color, c.coverage);
    EXPECT_EQ(fb.at(0, 0), c.expected) << std::hex << c.color << " coverage " << int(c.coverage);
  }
}

// Rows of glyph coverage are blended several pixels at a time: the same to the bit as one pixel
// at a time, for any colour, coverage and pixel below (translucent ones too), at any length.
TEST(Framebuffer, RowBlendMatchesPixelBlend) {
  // A fixed seed, so a failing round comes back at the next run.
  std::mt19937 random(11);
  for (int round = 0; round < 2000; round++) {
    int length = int(random() % 14);
    Argb color = random();
    std::vector<uint8_t> coverage(static_cast<size_t>(length), 0);
    // A length of 0 is tested too, but a framebuffer of no width throws, so it gets one pixel,
    // which the blend must leave alone.
    Framebuffer expected(std::max(length, 1), 1);
    for (int x = 0; x < length; x++) {
      uint32_t pick = random() % 4;
      // A quarter of the pixels get no coverage and another quarter full coverage, values that
      // plain random bytes would seldom give.
      coverage[size_t(x)] = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(random());
      expected.set(x, 0, random());
    }
    Framebuffer actual = expected;
    for (int x = 0; x < length; x++) expected.blend(x, 0, color, coverage[size_t(x)]);
    blendRow(actual.pixels().data(), coverage.data(), length, color);
    ASSERT_EQ(actual, expected) << "colour " << std::hex << color << std::dec << ", length " << length;
  }
}

TEST(Backlight, ScalesBrightnessAndKeepsLevelZeroVisible) {
  Framebuffer fb(2, 1, 0xFFFFFFFF);
  fb.set(1, 0, 0xFF804020);
  EXPECT_EQ(withBacklight(fb, 100), fb);
  // Levels above 100 count as 100, and those below 0 as 0.
  EXPECT_EQ(withBacklight(fb, 150), fb);
  Framebuffer half = withBacklight(fb, 50);
  // Level 50 is brighter than half: with 15% kept at level 0, the middle is 15% + 85% / 2 = 57.5%,
  // and that of 255 is about 146.
  EXPECT_NEAR(int(half.at(0, 0) & 0xFF), 146, 1);
  Framebuffer dark = withBacklight(fb, 0);
  EXPECT_EQ(dark.at(0, 0), 0xFF262626u);  // 15% of white
  EXPECT_EQ(withBacklight(fb, -5), dark);
  EXPECT_EQ(dark.at(1, 0) >> 24, 0xFFu);
  EXPECT_LT(dark.at(1, 0) & 0xFFFFFF, fb.at(1, 0) & 0xFFFFFF);
}

}  // namespace
}  // namespace fw::display

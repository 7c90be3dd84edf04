/*
 * Checks the path of a picture through the display code: encoding and decoding PNGs in memory and
 * on disk, refusing unusable input, scaling, and drawing with Painter::image. Functions that can
 * fail report it by an empty optional or by false, and the tests rely on that. Expected pixels are
 * exact values, so a change in rounding or blending shows up here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "firmware/display/display.h"

namespace fw::display {
namespace {

// Makes an opaque test picture whose red depends on x, green on y and blue on both, so swapped
// channels, rows or columns change the pixels.
Framebuffer pattern(int width, int height) {
  Framebuffer fb(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) fb.set(x, y, 0xFF000000u | uint32_t(x * 37 % 256) << 16 | uint32_t(y * 91 % 256) << 8 | uint32_t((x ^ y) & 0xFF));
  }
  return fb;
}

TEST(Png, EncodedScreenDecodesToTheSamePixels) {
  // Unequal odd sides expose a mix-up of width and height or an assumption about row alignment.
  Framebuffer fb = pattern(33, 17);
  std::vector<uint8_t> png = encodePng(fb);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  auto decoded = decodeImage(png);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width, 33);
  ASSERT_EQ(decoded->height, 17);
  EXPECT_EQ(decoded->pixels, fb.pixels());

  auto path = std::filesystem::temp_directory_path() / "display-test-roundtrip.png";
  ASSERT_TRUE(writePng(fb, path.string()));
  auto loaded = loadImage(path.string());
  // Removed before the assertion, so the file does not stay behind when loading fails.
  std::filesystem::remove(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pixels, fb.pixels());
  EXPECT_FALSE(writePng(fb, "/nonexistent-folder/x.png"));
}

TEST(Images, UnreadableInputGivesNothing) {
  EXPECT_FALSE(loadImage("/nonexistent-folder/picture.png"));
  std::vector<uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_FALSE(decodeImage(junk));
  EXPECT_FALSE(decodeImage({}));
}

// A small file that declares a huge picture is refused before decoding; a large but sane one
// still decodes.
TEST(Images, APictureDeclaredFarLargerThanAnyDisplayIsRefusedUndecoded) {
  std::vector<uint8_t> png = encodePng(pattern(1200, 900));
  // The untouched picture of 1,080,000 pixels must decode, which shows that the refusals below
  // come from the altered header.
  ASSERT_TRUE(decodeImage(png));
  // Copies the valid PNG and overwrites only the declared size, so the data stays small. A width
  // of 16000 is 0x3E80 and is written as the bytes 00 00 3E 80.
  auto declare = [&](uint32_t width, uint32_t height) {
    std::vector<uint8_t> bomb = png;
    for (int i = 0; i < 4; ++i) {  // IHDR's width and height, big-endian, at offsets 16 and 20
      bomb[16 + i] = uint8_t(width >> (24 - 8 * i));
      bomb[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    return bomb;
  };
  EXPECT_FALSE(decodeImage(declare(16000, 16000)));
  EXPECT_FALSE(decodeImage(declare(kMaxPictureSide + 1, 10)));
  // 2048 * 2048 is 4,194,304 pixels, so the total is limited separately from the sides.
  EXPECT_FALSE(decodeImage(declare(2048, 2048))) << "each side fits, the pixels do not";

  auto path = std::filesystem::temp_directory_path() / "display-test-bomb.png";
  // The vector returned by declare() lives until the end of the statement, so its data stays valid
  // during the write. Its length is that of png because bytes are only replaced.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(declare(16000, 16000).data()), long(png.size()));
  EXPECT_FALSE(loadImage(path.string()));
  std::filesystem::remove(path);
}

TEST(Images, ScaleToFitKeepsTheAspectRatio) {
  Image wide{200, 100, std::vector<Argb>(200 * 100, 0xFF336699)};
  struct Case { int maxWidth, maxHeight, width, height; };
  // The tighter side sets the scale: 200x100 into 50x10 allows 1/4 and 1/10, so 1/10 gives 20x10.
  // Small pictures are enlarged, as 400x400 shows, and no side falls below 1: into 1x1 the height
  // would be 0.5.
  for (const Case& c : {Case{100, 100, 100, 50}, Case{50, 10, 20, 10}, Case{400, 400, 400, 200},
                        Case{200, 100, 200, 100}, Case{1, 1, 1, 1}}) {
    Image scaled = scaleToFit(wide, c.maxWidth, c.maxHeight);
    EXPECT_EQ(scaled.width, c.width) << c.maxWidth << "x" << c.maxHeight;
    EXPECT_EQ(scaled.height, c.height) << c.maxWidth << "x" << c.maxHeight;
    ASSERT_EQ(scaled.pixels.size(), size_t(scaled.width) * scaled.height);
    EXPECT_EQ(scaled.pixels[scaled.pixels.size() / 2], 0xFF336699u);  // a flat colour stays exact
  }
  // A box without width and a picture without pixels both give an empty image.
  EXPECT_EQ(scaleToFit(wide, 0, 10).width, 0);
  EXPECT_EQ(scaleToFit(Image{}, 10, 10).pixels.size(), 0u);
}

TEST(Images, ReducingAveragesAndTransparentPixelsDoNotDarken) {
  // Two columns: opaque red and fully transparent black; halved it is red at half opacity.
  Image picture{2, 1, {0xFFFF0000, 0x00000000}};
  Image half = scaleToFit(picture, 1, 1);
  ASSERT_EQ(half.pixels.size(), 1u);
  // Alpha is the mean of 255 and 0, 127.5, rounded up to 0x80. Colour is weighted by alpha, so red
  // stays 0xFF; a plain mean would halve it.
  EXPECT_EQ(half.pixels[0], 0x80FF0000u);
}

TEST(Images, DrawingBlendsByAlphaAndClips) {
  Fonts fonts;
  Framebuffer fb(4, 4, 0xFF000000);
  Image picture{3, 2, {0xFFFFFFFF, 0x80FFFFFF, 0x00FFFFFF, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}};
  Painter painter(fb, fonts);
  painter.image(picture, 2, 3);  // only the first row's first two pixels land on the screen
  EXPECT_EQ(fb.at(2, 3), 0xFFFFFFFFu);
  // White at alpha 0x80 over black gives 255 * 128 / 255 = 128, which is 0x80 in each channel.
  EXPECT_EQ(fb.at(3, 3), 0xFF808080u);
  // Only the picture's last pixel, column 2 of row 1, lands on the screen, at (0, 0); its
  // neighbour (1, 0) must stay black.
  painter.image(picture, -2, -1);
  EXPECT_EQ(fb.at(0, 0), 0xFF00FF00u);
  EXPECT_EQ(fb.at(1, 0), 0xFF000000u);
}

}  // namespace
}  // namespace fw::display

/*
 * Checks the sample screens against their stored images, then tests the comparison itself on tiny
 * framebuffers in a temporary folder. Those tests first store an image through update() and then
 * change the picture, its size or the recorded fingerprint to reach the other outcomes.
 */
#include "tests/display/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/display/sample_screens.h"

namespace fw::display::testing {
namespace {

namespace fs = std::filesystem;

// Every sample screen matches its golden image in tests/golden/.
TEST(GoldenScreens, SampleScreensMatch) {
  Fonts fonts;
  for (const Scene& scene : sampleScenes(fonts)) {
    GoldenResult result = compareWithGolden(scene.fb, std::string(DISPLAY_GOLDEN_DIR) + "/" + scene.name + ".png");
    // The scenes share one folder and so one "fonts" file, which is why the first mismatch skips
    // the whole test. kUpdated passes below so that a run with UPDATE_GOLDEN=1 succeeds.
    if (result.outcome == GoldenResult::kOtherFonts) GTEST_SKIP() << result.message;
    EXPECT_TRUE(result.outcome == GoldenResult::kSame || result.outcome == GoldenResult::kUpdated) << result.message;
  }
}

class GoldenHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("display-golden-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    path = (folder / "shot.png").string();
  }
  void TearDown() override {
    unsetenv("UPDATE_GOLDEN");
    fs::remove_all(folder);
  }
  // The variable is set for this one call only. The environment belongs to the whole process, and
  // a later comparison would otherwise overwrite the image and report kUpdated.
  GoldenResult update(const Framebuffer& fb) {
    setenv("UPDATE_GOLDEN", "1", 1);
    GoldenResult result = compareWithGolden(fb, path);
    unsetenv("UPDATE_GOLDEN");
    return result;
  }
  fs::path folder;
  std::string path;
};

TEST_F(GoldenHelper, MissingThenUpdatedThenSame) {
  Framebuffer fb(8, 6, 0xFF204060);
  EXPECT_EQ(compareWithGolden(fb, path).outcome, GoldenResult::kMissing);
  EXPECT_EQ(update(fb).outcome, GoldenResult::kUpdated);
  EXPECT_EQ(compareWithGolden(fb, path).outcome, GoldenResult::kSame);
  EXPECT_FALSE(fs::exists(folder / "shot.diff.png"));
}

TEST_F(GoldenHelper, DifferenceWritesActualAndDifferenceImages) {
  Framebuffer fb(8, 6, 0xFF204060);
  update(fb);
  fb.set(3, 2, 0xFFFFFFFF);
  fb.set(7, 5, 0xFF000000);
  GoldenResult result = compareWithGolden(fb, path);
  EXPECT_EQ(result.outcome, GoldenResult::kDifferent);
  EXPECT_NE(result.message.find("2 pixels differ"), std::string::npos) << result.message;
  auto actual = loadImage(goldenOutputPath(path, ".actual.png"));
  auto diff = loadImage(goldenOutputPath(path, ".diff.png"));
  ASSERT_TRUE(actual && diff);
  EXPECT_FALSE(std::filesystem::exists(folder / "shot.actual.png")) << "nothing is written beside the golden image";
  EXPECT_EQ(actual->pixels, fb.pixels());
  // Pixels are stored row by row, so (3, 2) in a picture 8 wide is index 19. Pixel 0 was not
  // changed and must not be red.
  EXPECT_EQ(diff->pixels[2 * 8 + 3], 0xFFFF2020u);
  EXPECT_NE(diff->pixels[0], 0xFFFF2020u);

  // The colour is the same as in the golden image, so the extra column alone must make the
  // difference.
  EXPECT_EQ(compareWithGolden(Framebuffer(9, 6, 0xFF204060), path).outcome, GoldenResult::kDifferent);
}

TEST_F(GoldenHelper, OtherFontFilesSkipTheComparison) {
  Framebuffer fb(4, 4);
  update(fb);
  // Replaces the fingerprint that update() stored. The outcome must then be kOtherFonts whatever
  // the pixels hold, since the fonts are checked before them.
  std::ofstream(folder / "fonts") << "0000000000000000\n";
  EXPECT_EQ(compareWithGolden(Framebuffer(4, 4, 0xFFFFFFFF), path).outcome, GoldenResult::kOtherFonts);
}

}  // namespace
}  // namespace fw::display::testing

/*
 * Compares a framebuffer with a stored PNG pixel by pixel, or rewrites that PNG when UPDATE_GOLDEN
 * is 1. An update also stores a fingerprint of the font files beside the image. A comparison first
 * needs the image, then a matching fingerprint, and only then looks at pixels. When pixels differ,
 * the actual picture and a difference picture go to the build's output folder, so the golden
 * folder changes only on an update.
 */
#include "tests/display/golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fw::display::testing {
namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
// The order counts: the files are hashed as one run of bytes, so reordering this list changes the
// fingerprint and calls for new golden images.
constexpr const char* kFontFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                      "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono-Bold.ttf",
                                      "DejaVuSansMono-BoldOblique.ttf"};

// A missing file reads as empty. A missing "fonts" file therefore never equals a fingerprint and
// gives kOtherFonts.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing here brings a failed write to light before the result is taken; the destructor would
  // swallow it.
  return bool(out.flush());
}

}  // namespace

std::string goldenOutputPath(const std::string& goldenPath, const char* suffix) {
  std::filesystem::path folder(GOLDEN_OUTPUT_DIR);
  std::filesystem::create_directories(folder);
  // Only the stem is kept: "shot.png" with ".diff.png" becomes "shot.diff.png".
  return (folder / (std::filesystem::path(goldenPath).stem().string() + suffix)).string();
}

std::string fontFingerprint() {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over every file's bytes
  for (const char* name : kFontFiles) {
    for (char byte : readFile(std::string(kFontFolder) + name)) {
      // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
      // would alter the upper bits of the hash.
      hash = (hash ^ uint8_t(byte)) * 1099511628211ull;
    }
  }
  // Sixteen hex digits, padded with zeros, and the terminator.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

GoldenResult compareWithGolden(const Framebuffer& fb, const std::string& goldenPath) {
  const std::string fontsPath = (std::filesystem::path(goldenPath).parent_path() / "fonts").string();
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path());
    bool written = writePng(fb, goldenPath) && writeFile(fontsPath, fontFingerprint() + "\n");
    // A failed write counts as kDifferent, so a test that accepts kUpdated still fails.
    return {written ? GoldenResult::kUpdated : GoldenResult::kDifferent,
            written ? "golden image written: " + goldenPath : "cannot write " + goldenPath};
  }
  auto golden = loadImage(goldenPath);
  if (!golden) return {GoldenResult::kMissing, "no golden image " + goldenPath + " (run with UPDATE_GOLDEN=1)"};
  if (readFile(fontsPath) != fontFingerprint() + "\n") {
    return {GoldenResult::kOtherFonts, goldenPath + " was made with other font files; not compared"};
  }

  Framebuffer diff(fb.width(), fb.height(), 0xFF000000);
  size_t changed = 0;
  bool sameSize = golden->width == fb.width() && golden->height == fb.height();
  for (int y = 0; y < fb.height(); ++y) {
    for (int x = 0; x < fb.width(); ++x) {
      Argb actual = fb.at(x, y);
      // sameSize is tested first because it guards the index into the golden pixels. With another
      // size every pixel counts as changed: a 9x6 framebuffer against an 8x6 image gives 54.
      bool same = sameSize && golden->pixels[size_t(y) * golden->width + x] == actual;
      // Unchanged pixels are shown faintly, so the red ones can be placed on the screen.
      Argb faint = 0xFF000000 | (((actual >> 2) & 0x3F3F3F));
      // Faint is a quarter of each channel, the mask dropping bits shifted in from the channel
      // above: 0xFF204060 becomes 0xFF081018.
      diff.set(x, y, same ? faint : 0xFFFF2020);
      changed += same ? 0 : 1;
    }
  }
  if (changed == 0) return {GoldenResult::kSame, {}};
  std::string actualPath = goldenOutputPath(goldenPath, ".actual.png"), diffPath = goldenOutputPath(goldenPath, ".diff.png");
  writePng(fb, actualPath);
  writePng(diff, diffPath);
  std::string size = sameSize ? "" : " (golden is " + std::to_string(golden->width) + "x" + std::to_string(golden->height) + ")";
  return {GoldenResult::kDifferent, std::to_string(changed) + " pixels differ from " + goldenPath + size +
                                        "; actual: " + actualPath + ", difference: " + diffPath};
}

}  // namespace fw::display::testing

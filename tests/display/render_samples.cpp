// Renders every screen, a line of every font code and the icon set to PNGs, for looking at.
// Usage: display_samples OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>

#include "tests/display/sample_screens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: display_samples OUTPUT_FOLDER\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  fw::display::Fonts fonts;
  int failures = 0;
  for (const auto& scene : fw::display::testing::sampleScenes(fonts)) {
    auto path = out / (scene.name + ".png");
    if (!fw::display::writePng(scene.fb, path.string())) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

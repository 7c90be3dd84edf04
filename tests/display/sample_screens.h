// Sample pictures of every screen, the fonts and the icons, shared by the sample writer and
// the golden-screenshot test.
#pragma once
#include <string>
#include <vector>

#include "firmware/display/display.h"

namespace fw::display::testing {

struct Scene {
  std::string name;  // file name without .png, e.g. "standby-240x320"
  Framebuffer fb;
};

std::vector<Scene> sampleScenes(Fonts& fonts);

}  // namespace fw::display::testing

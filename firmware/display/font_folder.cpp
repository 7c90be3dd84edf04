/*
 * Looks for the fonts beside the running program first, and answers a fixed system folder
 * otherwise.
 */
#include <filesystem>

#include "firmware/display/fonts_impl.h"

namespace fw::display {

std::string defaultFontFolder() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path self = fs::canonical("/proc/self/exe", error);
  if (!error) {
    fs::path kit = self.parent_path().parent_path() / "share" / "phonesim" / "fonts";
    // Only the regular face is probed.
    if (fs::is_regular_file(kit / "DejaVuSans.ttf", error)) return kit.string();
  }
  return "/usr/share/fonts/truetype/dejavu";
}

}  // namespace fw::display

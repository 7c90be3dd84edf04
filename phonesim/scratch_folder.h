// A fresh folder of its own under the system's temporary folder, made with a name nobody can
// guess or take first, and removed with everything in it when it goes: folder 22 for a run or a
// serve that names none, and for a phone the timeline replays.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace phonesim {

struct ScratchFolder {
  std::filesystem::path path;
  explicit ScratchFolder(const std::string& what = "folder22") {
    std::string pattern = (std::filesystem::temp_directory_path() / ("phonesim-" + what + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary " + what);
    path = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace phonesim

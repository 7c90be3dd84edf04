// The applet catalogue: applets.json beside the images, written by the build from each
// add_applet line (name, image, what it is, how to use it).
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace phonesim {

struct CatalogueEntry {
  std::string name;
  std::string image;  // file name in the catalogue's folder
  std::string about;
  std::string howto;
};

struct CatalogueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The applets listed in DIR/applets.json whose images are there, in the catalogue's order. A
// folder without a catalogue lists its images (*.elf) by name, with nothing said of them. A
// catalogue that is no catalogue throws CatalogueError naming the file and what is wrong.
std::vector<CatalogueEntry> readCatalogue(const std::filesystem::path& dir);

}  // namespace phonesim

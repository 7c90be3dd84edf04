// Where phonesim finds its parts, from the folder of its own program (/proc/self/exe), so that
// an installed kit copied to another prefix still works and no absolute path is built in:
//   installed:  PREFIX/bin/phonesim  ->  PREFIX/share/phonesim/{applets,web,folder22,template,...}
//   build tree: build/bin/phonesim   ->  build/applets, and the sources' web/, examples/folder22
//               and phonesim/template
#pragma once
#include <filesystem>

namespace phonesim {

struct KitPaths {
  std::filesystem::path applets;   // the five applets' images and their catalogue
  std::filesystem::path web;       // the page's files
  std::filesystem::path folder22;  // the example folder 22 (settings files)
  std::filesystem::path templates; // what `phonesim new` writes, with @NAME@ for the name
};

// The folder of the running program.
std::filesystem::path programFolder();
KitPaths kitPaths();

}  // namespace phonesim

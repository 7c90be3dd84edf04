/*
 * Finds the kit's folders at run time, starting from the folder that holds the running program. An
 * installed layout is recognised by its share/phonesim/web folder; when that is absent, the paths
 * point into the build and source trees.
 */
#include "phonesim/kit_paths.h"

namespace phonesim {

namespace fs = std::filesystem;

fs::path programFolder() {
  std::error_code error;
  fs::path self = fs::canonical("/proc/self/exe", error);
  // When the link cannot be resolved, the current folder stands in for the program's.
  return error ? fs::current_path(error) : self.parent_path();
}

KitPaths kitPaths() {
  const fs::path bin = programFolder();
  const fs::path installed = bin.parent_path() / "share" / "phonesim";
  std::error_code error;
  if (fs::is_directory(installed / "web", error)) {
    return {installed / "applets", installed / "web", installed / "folder22", installed / "template"};
  }
  // PHONESIM_SOURCE_FROM_BIN: the source tree, relative to the build's bin folder.
  const fs::path source = (bin / PHONESIM_SOURCE_FROM_BIN).lexically_normal();
  return {bin.parent_path() / "applets", source / "web", source / "examples" / "folder22",
          source / "phonesim" / "template"};
}

}  // namespace phonesim

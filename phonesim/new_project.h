// `phonesim new NAME [DIR]`: a ready applet project on the installed kit, from the template
// folder (kit_paths.h): CMakeLists.txt, NAME.cpp, scenarios/NAME.scn, README.md, .gitignore.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

namespace phonesim {

// A letter, then letters, digits or '_', at most 24 characters: it names the image, the book
// and the CMake targets.
bool isAppletName(const std::string& name);

// Writes the project into dir (./NAME when empty). 0 done, 2 refused: a bad name or a folder
// that exists and is not empty, said in one line on err.
int newProject(const std::string& name, std::filesystem::path dir, const std::filesystem::path& templates,
               std::ostream& out, std::ostream& err);

}  // namespace phonesim

/*
 * Makes a new applet project by copying a fixed set of template files and putting the applet's
 * name in place of a mark. The name and the target folder are checked first, then every template
 * is read into memory, and only then is anything written. A refused name, an occupied folder or an
 * unreadable template therefore leaves the disk as it was.
 */
#include "phonesim/new_project.h"
#include "phonesim/exit_status.h"

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace phonesim {

namespace fs = std::filesystem;

bool isAppletName(const std::string& name) {
  // Plain range tests keep to ASCII whatever the locale. As the name becomes part of file paths,
  // this also keeps out '/' and '.': clock_2 passes, 2clock and a/b do not.
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || name.size() > 24 || !letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !digit(c) && c != '_') return false;
  return true;
}

namespace {

std::string withName(std::string text, const std::string& name) {
  const std::string mark = "@NAME@";
  // The search goes on after the inserted name, so inserted text is not scanned again.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + name.size()))
    text.replace(at, mark.size(), name);
  return text;
}

}  // namespace

int newProject(const std::string& name, fs::path dir, const fs::path& templates, std::ostream& out,
               std::ostream& err) {
  if (!isAppletName(name)) {
    err << "phonesim new: '" << name
        << "' is not an applet name (a letter, then letters, digits or _, at most 24 characters)\n";
    return kExitUsage;
  }
  if (dir.empty()) dir = name;
  std::error_code error;
  // A folder that cannot be listed counts as not empty, because is_empty returns false on an
  // error, and is refused too.
  if (fs::exists(dir, error) && !(fs::is_directory(dir, error) && fs::is_empty(dir, error))) {
    err << "phonesim new: " << dir.string() << " exists and is not an empty folder; nothing written\n";
    return kExitUsage;
  }
  // Template file -> file of the project.
  const std::vector<std::pair<std::string, fs::path>> files = {
      {"CMakeLists.txt", "CMakeLists.txt"},
      {"applet.cpp", name + ".cpp"},
      {"applet.scn", fs::path("scenarios") / (name + ".scn")},
      {"README.md", "README.md"},
      {"gitignore", ".gitignore"},
  };
  std::vector<std::pair<fs::path, std::string>> texts;
  for (const auto& [from, to] : files) {
    std::ifstream in(templates / from, std::ios::binary);
    if (!in) {
      err << "phonesim new: the kit's template " << (templates / from).string() << " cannot be read\n";
      return kExitUsage;
    }
    std::ostringstream text;
    text << in.rdbuf();
    texts.emplace_back(dir / to, withName(text.str(), name));
  }
  for (const auto& [path, text] : texts) {
    // The error is not looked at here: without the folder the file cannot be opened, and the check
    // below reports that.
    fs::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary);
    file << text;
    // Flushing before the test brings out errors of text still in the buffer. A stream that failed
    // to open fails here as well.
    if (!file.flush()) {
      err << "phonesim new: cannot write " << path.string() << "\n";
      return kExitUsage;
    }
  }
  out << "Made " << dir.string() << ": " << name << ".cpp, scenarios/" << name << ".scn, CMakeLists.txt, README.md\n"
      << "  cd " << dir.string() << " && cmake -B build && cmake --build build && ctest --test-dir build\n";
  return kExitHeld;
}

}  // namespace phonesim

/*
 * Lists a folder's applets, from its catalogue when there is one and otherwise from the image
 * files. The choice rests only on whether applets.json exists, so a malformed catalogue throws and
 * never falls back to the images. An entry that is badly formed also throws, while one whose image
 * is absent is silently left out.
 */
#include "phonesim/catalogue.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

namespace phonesim {
namespace fs = std::filesystem;

namespace {

std::vector<CatalogueEntry> imagesIn(const fs::path& dir) {
  std::vector<CatalogueEntry> entries;
  // With an error code, a missing folder gives an empty list where the plain iterator would throw.
  std::error_code error;
  for (const auto& file : fs::directory_iterator(dir, error))
    if (file.path().extension() == ".elf" && file.is_regular_file(error))
      entries.push_back({file.path().stem().string(), file.path().filename().string(), "", ""});
  // Directory order is unspecified, so sorting keeps the list steady.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return entries;
}

}  // namespace

std::vector<CatalogueEntry> readCatalogue(const fs::path& dir) {
  const fs::path file = dir / "applets.json";
  std::error_code error;
  if (!fs::exists(file, error)) return imagesIn(dir);
  std::ifstream in(file, std::ios::binary);
  // The false turns off parse exceptions; a syntax error gives a discarded value, refused just
  // below.
  nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.is_object() || !json.contains("applets") || !json["applets"].is_array())
    throw CatalogueError(file.string() + ": not an applet catalogue (a JSON object with a list \"applets\")");
  std::vector<CatalogueEntry> entries;
  for (const auto& item : json["applets"]) {
    auto text = [&](const char* key) {
      return item.is_object() && item.contains(key) && item[key].is_string() ? item[key].get<std::string>() : "";
    };
    CatalogueEntry entry{text("name"), text("image"), text("about"), text("howto")};
    // An image is a plain file name in the folder: a catalogue cannot point elsewhere.
    if (entry.name.empty() || entry.image.empty() || fs::path(entry.image).filename() != entry.image)
      throw CatalogueError(file.string() + ": an entry needs a name and an image file name");
    if (fs::is_regular_file(dir / entry.image, error)) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace phonesim

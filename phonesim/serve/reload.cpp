// A module image rebuilt under a running serve: the page's cards follow the catalogue, and a
// module running from the image is stopped and started again from the new one.
#include "phonesim/serve/session.h"

namespace phonesim::serve {

namespace fs = std::filesystem;

fw::Json PhoneSession::appletsJson() const {
  fw::Json applets = fw::Json::array();
  for (auto& applet : applets_)
    applets.push_back({{"name", applet.name}, {"about", applet.about}, {"howto", applet.howto}});
  return applets;
}

void PhoneSession::catalogueChanged() { applets_ = offeredApplets(runner_.appletFolders()); }

std::vector<fw::Json> PhoneSession::imageChanged(const fs::path& image) {
  std::error_code error;
  auto same = [&](const std::string& path) { return fs::equivalent(path, image, error); };
  std::vector<core::ModuleView> running;
  for (auto& module : phone().modules())
    if (module.alive && same(module.path)) running.push_back(module);
  if (running.empty()) return {};
  const std::string file = image.filename().string();
  if (auto refused = core::checkImage(image.string()))
    return {{{"image", file}, {"module", running.front().name}, {"refused", *refused}}};
  std::vector<fw::Json> reloads;
  for (auto& module : running) {
    fw::Json stopped = *stopModule(module.id);
    stopped["image"] = file;
    try {
      runCommand(parseScenario("start " + image.stem().string(), "reload").at(0));
    } catch (const ScenarioError& e) {
      stopped["failed"] = e.what();
    }
    reloads.push_back(std::move(stopped));
  }
  return reloads;
}

}  // namespace phonesim::serve

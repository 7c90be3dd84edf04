// The saved screens: the GUIs (each made again by its kind's name), the screen, the built-in
// applications and the idle watch.
#include "firmware/apps/builtins.h"
#include "firmware/apps/inactivity.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/list_menu.h"
#include "firmware/gui/screen.h"
#include "firmware/phone.h"

namespace fw {

void Phone::saveScreens(StateWriter& out) {
  out.begin("scrs");
  guis_->save(out);
  screen_->save(out);
  apps_->save(out);
  inactivity_->save(out);
  out.end();
}

void Phone::loadScreens(StateReader& in) {
  in.begin("scrs");
  guis_->load(in, [this](std::string_view kind, const Gui::Saved& saved, StateReader& in) -> std::unique_ptr<Gui> {
    if (kind == "list menu") return std::make_unique<ListMenu>(guis_->parts(), saved, in);
    if (kind == "screensaver") {
      auto& apps = *apps_;
      return std::make_unique<apps::ScreensaverGui>(guis_->parts(), saved, apps.screensaver(), apps.clock(), apps.language());
    }
    return nullptr;
  });
  screen_->load(in);
  apps_->load(in);
  inactivity_->load(in);
  in.end();
}

}  // namespace fw

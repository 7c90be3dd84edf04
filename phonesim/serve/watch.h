// Watches the applets folder serve offers (inotify: no polling, nothing runs while nothing
// changes). A module image or catalogue written or moved into it reaches the phone's thread:
// the page gets the new catalogue ("applets") and what was reloaded ("reload").
#pragma once
#include <filesystem>
#include <thread>

#include "phonesim/serve/loop.h"

namespace phonesim::serve {

class AppletWatch {
 public:
  // Starts watching; a folder that cannot be watched is said once on stderr and not watched.
  AppletWatch(PhoneThread& phone, std::filesystem::path folder);
  ~AppletWatch();  // stops the watching thread
  AppletWatch(const AppletWatch&) = delete;
  AppletWatch& operator=(const AppletWatch&) = delete;

 private:
  void loop();
  void changed(const std::string& name);

  PhoneThread& phone_;
  std::filesystem::path folder_;
  int inotify_ = -1;
  int stop_ = -1;  // an eventfd: written to end the loop
  std::thread thread_;
};

}  // namespace phonesim::serve

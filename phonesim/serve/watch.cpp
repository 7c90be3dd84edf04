/*
 * Waits in a thread of its own on two descriptors, inotify for the folder and an eventfd for the
 * end, and passes finished files on to the phone's thread. The constructor starts the thread only
 * once the watch stands; the destructor wakes it, joins it and only then closes what it was
 * reading.
 */
#include "phonesim/serve/watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace phonesim::serve {

AppletWatch::AppletWatch(PhoneThread& phone, std::filesystem::path folder)
    : phone_(phone), folder_(std::move(folder)) {
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // A finished write, or a file moved in whole (a build that renames its output into place).
  if (inotify_ < 0 || stop_ < 0 || inotify_add_watch(inotify_, folder_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    std::cerr << "phonesim serve: cannot watch " << folder_.string() << " for rebuilt images: "
              << std::strerror(errno) << "\n";
    return;
  }
  thread_ = std::thread([this] { loop(); });
}

AppletWatch::~AppletWatch() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    if (::write(stop_, &one, sizeof one) < 0) std::cerr << "phonesim serve: cannot stop the applets watch\n";
    thread_.join();
  }
  if (inotify_ >= 0) ::close(inotify_);
  if (stop_ >= 0) ::close(stop_);
}

void AppletWatch::loop() {
  // Aligned because the events are read in place through a cast.
  alignas(inotify_event) char buffer[8192];
  pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
  while (true) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop is looked at first, so events still queued at the end are dropped.
    if (fds[1].revents) return;
    ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    // One read can bring several events, each followed by len bytes of padded name; a failed read
    // gives -1 and skips the loop.
    for (ssize_t at = 0; at < got;) {
      auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) changed(event->name);
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
}

void AppletWatch::changed(const std::string& name) {
  const bool image = name.ends_with(".elf");
  if (!image && name != "applets.json") return;
  const std::filesystem::path path = folder_ / name;
  phone_.call([&](PhoneSession& s) {
    // Comes before appletsJson so that the list published is asked for after the change is known.
    s.catalogueChanged();
    phone_.events().publish("applets", {{"applets", s.appletsJson()}});
    if (!image) return;
    for (auto& reload : s.imageChanged(path)) phone_.events().publish("reload", reload);
  });
}

}  // namespace phonesim::serve

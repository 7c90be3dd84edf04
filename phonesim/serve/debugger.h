// serve --gdb: a debugger may attach to the live phone at any time. A watcher thread waits for
// the connection and for Ctrl-C, and never waits for the phone (which a debugger may hold): a
// second debugger is told at once that one is attached, and closed. The debugger itself is
// served on the phone's thread.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "phonesim/gdb/connection.h"
#include "phonesim/serve/loop.h"

namespace phonesim::serve {

class DebugPort {
 public:
  // Listens at [HOST:]PORT (127.0.0.1 unless a host is given); throws when it cannot.
  DebugPort(PhoneThread& phone, const std::string& where);
  ~DebugPort();
  DebugPort(const DebugPort&) = delete;
  DebugPort& operator=(const DebugPort&) = delete;
  int port() const { return listener_->port(); }

 private:
  // What the watcher and the phone's thread share; the phone's thread may outlive the port.
  struct Shared {
    std::atomic<bool> attached{false};
    // The attached debugger's socket while the phone runs (a Ctrl-C on it is the watcher's to
    // see); -1 while the phone is held, while a look at it is queued, and when none is attached.
    std::atomic<int> client{-1};
  };
  void watch();
  void attach(int fd);
  void refuse(int fd);

  PhoneThread& phone_;
  std::unique_ptr<gdb::Listener> listener_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread thread_;
};

}  // namespace phonesim::serve

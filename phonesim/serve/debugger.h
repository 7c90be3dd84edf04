// serve --gdb: a debugger may attach to the live phone at any time. A watcher thread waits for
// the connection and for Ctrl-C; the debugger itself is served on the phone's thread.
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
  void watch();

  PhoneThread& phone_;
  std::unique_ptr<gdb::Listener> listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace phonesim::serve

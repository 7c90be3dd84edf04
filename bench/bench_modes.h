// The modes a phone benchmark runs in, from its first argument: none (as users run the phone),
// --profile (as `phonesim run --profile`), or --debugger (as under `--gdb` with a debugger
// attached and no breakpoint set: every instruction checked, the connection polled for Ctrl-C).
#pragma once
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/phone_core.h"

namespace bench {

// Never stops the guest; polls a pipe where the stub polls its socket.
class IdleDebugger : public emu::Debugger {
 public:
  IdleDebugger() { ::pipe(fds_); }
  ~IdleDebugger() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  emu::Resume stopped(const emu::Stop&) override { return emu::Resume::Continue; }
  bool interruptPending() override {
    pollfd entry{fds_[0], POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Applies the mode; the debugger it attached, if any, stays attached while the result lives.
inline std::unique_ptr<IdleDebugger> applyMode(core::PhoneCore& phone, int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  std::printf("mode:                         %s\n", *mode ? mode : "plain");
  if (std::strcmp(mode, "--profile") == 0) phone.setProfiling(true);
  if (std::strcmp(mode, "--debugger") != 0) return nullptr;
  auto debugger = std::make_unique<IdleDebugger>();
  phone.attachDebugger(debugger.get());
  return debugger;
}

}  // namespace bench

#include "phonesim/serve/debugger.h"

#include <poll.h>
#include <unistd.h>

#include "phonesim/gdb/listen.h"

namespace phonesim::serve {
namespace {

constexpr int kWatchMs = 200;  // how often the watcher looks whether serve is stopping

}  // namespace

DebugPort::DebugPort(PhoneThread& phone, const std::string& where)
    : phone_(phone), listener_(gdb::listen(where)), thread_([this] { watch(); }) {}

DebugPort::~DebugPort() {
  stopping_ = true;
  thread_.join();
}

void DebugPort::watch() {
  int client = -1;  // the attached debugger's socket, as the phone's thread last said
  while (!stopping_) {
    pollfd entries[2] = {{listener_->fd(), POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(entries, client >= 0 ? 2 : 1, kWatchMs) <= 0) continue;
    try {
      if (entries[0].revents & POLLIN) {
        int fd = listener_->accept();
        client = phone_.call([fd](PhoneSession& s) { return s.attachDebugger(fd); });
      } else if (client >= 0 && entries[1].revents) {
        client = phone_.call([](PhoneSession& s) { return s.pollDebugger(); });
      }
    } catch (const std::exception&) {
      if (stopping_) return;  // the phone is shutting down
      client = -1;
    }
  }
}

}  // namespace phonesim::serve

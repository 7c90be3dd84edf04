#include "phonesim/serve/debugger.h"

#include <poll.h>
#include <unistd.h>

#include "phonesim/gdb/listen.h"

namespace phonesim::serve {
namespace {

constexpr int kWatchMs = 200;       // how often the watcher looks whether serve is stopping
constexpr int kRefusalWaitMs = 2000;  // for the newcomer's first packet, to answer it

}  // namespace

DebugPort::DebugPort(PhoneThread& phone, const std::string& where)
    : phone_(phone), listener_(gdb::listen(where)), thread_([this] { watch(); }) {}

DebugPort::~DebugPort() {
  stopping_ = true;
  thread_.join();
}

void DebugPort::watch() {
  while (!stopping_) {
    int client = client_;
    pollfd entries[2] = {{listener_->fd(), POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(entries, client >= 0 ? 2 : 1, kWatchMs) <= 0) continue;
    try {
      if (entries[0].revents & POLLIN) {
        int fd = listener_->accept();
        if (attached_) refuse(fd);
        else attach(fd);
      } else if (client >= 0 && entries[1].revents && client_.compare_exchange_strong(client, -1)) {
        phone_.post([this](PhoneSession& s) { client_ = s.pollDebugger(); });
      }
    } catch (const std::exception&) {
      if (stopping_) return;  // the phone is shutting down
    }
  }
}

// The phone's thread takes the debugger over; the state goes to the page as it is held and let go.
void DebugPort::attach(int fd) {
  attached_ = true;
  bool posted = phone_.post([this, fd](PhoneSession& s) {
    gdb::Stub::Events events;
    events.held = [this, &s](const std::string&) {
      client_ = -1;
      phone_.setHeld(s.state());
    };
    auto letGo = [this, &s] {
      phone_.setHeld(std::nullopt);
      phone_.events().publish("state", s.state());
    };
    events.resumed = [this, letGo, fd] {
      letGo();
      client_ = fd;
    };
    events.detached = [this, letGo] {
      letGo();
      client_ = -1;
      attached_ = false;
    };
    int socket = s.attachDebugger(fd, std::move(events));
    if (socket >= 0) client_ = socket;
  });
  if (!posted) {
    ::close(fd);
    attached_ = false;
  }
}

// gdb shows an error reply to its first packet as a warning, then the connection closing.
void DebugPort::refuse(int fd) {
  gdb::Connection newcomer(fd);
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, kRefusalWaitMs) > 0 && newcomer.receive()) newcomer.send("E.a debugger is already attached");
}

}  // namespace phonesim::serve

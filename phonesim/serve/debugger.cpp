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
    int client = shared_->client;
    pollfd entries[2] = {{listener_->fd(), POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(entries, client >= 0 ? 2 : 1, kWatchMs) <= 0) continue;
    try {
      if (entries[0].revents & POLLIN) {
        int fd = listener_->accept();
        if (shared_->attached) refuse(fd);
        else attach(fd);
      } else if (client >= 0 && entries[1].revents && shared_->client.compare_exchange_strong(client, -1)) {
        phone_.post([shared = shared_](PhoneSession& s) {
          try {
            shared->client = s.pollDebugger();
          } catch (const std::exception&) {  // the stub answers its own errors; this is a last guard
          }
        });
      }
    } catch (const std::exception&) {
      if (stopping_) return;  // the phone is shutting down
    }
  }
}

// The phone's thread takes the debugger over; the state goes to the page as it is held and let go.
void DebugPort::attach(int fd) {
  shared_->attached = true;
  bool posted = phone_.post([shared = shared_, &phone = phone_, fd](PhoneSession& s) {
    gdb::Stub::Events events;
    events.held = [shared, &phone, &s](const std::string&) {
      shared->client = -1;
      phone.setHeld(s.state());
    };
    auto letGo = [&phone, &s] {
      phone.setHeld(std::nullopt);
      phone.events().publish("state", s.state());
    };
    events.resumed = [shared, letGo, fd] {
      letGo();
      shared->client = fd;
    };
    events.detached = [shared, letGo] {
      letGo();
      shared->client = -1;
      shared->attached = false;
    };
    try {
      s.attachDebugger(fd, std::move(events));
    } catch (const std::exception&) {  // the socket is closed with the stub that could not start
      shared->client = -1;
      shared->attached = false;
    }
  });
  if (!posted) {
    ::close(fd);
    shared_->attached = false;
  }
}

// gdb shows an error reply to its first packet as a warning, then the connection closing.
void DebugPort::refuse(int fd) {
  gdb::Connection newcomer(fd);
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, kRefusalWaitMs) > 0 && newcomer.receive()) newcomer.send("E.a debugger is already attached");
}

}  // namespace phonesim::serve

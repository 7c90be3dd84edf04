// One debugger's connection: a listening socket, then the remote protocol's packets over the
// accepted one (checksums, acknowledgements, escapes, the interrupt byte).
#pragma once
#include <optional>
#include <string>

namespace phonesim::gdb {

class Listener {
 public:
  // Listens on host:port (port 0: any free port); throws std::runtime_error when it cannot.
  Listener(const std::string& host, int port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  int fd() const { return fd_; }
  int accept();  // blocks; the connected socket

 private:
  int fd_ = -1;
  int port_ = 0;
};

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The next packet's payload, acknowledged; "\x03" for an interrupt; nullopt once the
  // debugger has gone.
  std::optional<std::string> receive();
  void send(const std::string& payload);
  bool readable();  // bytes are waiting (does not block)
  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  std::optional<char> byte();
  int fd_;
};

}  // namespace phonesim::gdb

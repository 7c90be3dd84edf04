// Connections of the page's server wait at a gate, holding no thread, until their request head
// has arrived whole; only then does a worker take them, and between requests they wait there
// again. So clients that send slowly, or keep a connection open and say nothing, cannot take the
// workers that the page and the API need: a head that has not arrived whole within its time is
// answered 408 and the connection closed; a connection that said nothing in that time is closed.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace phonesim::serve {

class ConnectionGate {
 public:
  static constexpr size_t kMaxWaiting = 512;  // more are closed at once

  // serve(fd) runs on a worker for each connection whose request head has arrived within
  // headTime of its coming to the gate.
  ConnectionGate(size_t workers, std::chrono::milliseconds headTime, std::function<void(int fd)> serve);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // From any thread: the gate owns fd from here on (closed at once once the gate has stopped).
  void admit(int fd);
  // Closes every waiting connection; requests being served finish. Idempotent.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    Clock::time_point since;
    bool started = false;  // some of the head has arrived
  };
  void loop();
  void look(int fd, Waiting& waiting);  // dispatches or closes fd when its head is whole or gone
  void drop(int fd, bool timedOut);

  std::chrono::milliseconds headTime_;
  std::function<void(int)> serve_;
  httplib::ThreadPool workers_;
  int epoll_ = -1, wake_ = -1;
  std::mutex mutex_;
  std::vector<int> incoming_;
  bool stopping_ = false;
  std::map<int, Waiting> waiting_;  // touched only by the gate's thread
  std::thread thread_;
};

// A stream over a connection's socket for one request: reads must all be done within the
// request's time, so a body that trickles in cannot hold a worker for long.
class DeadlineStream : public httplib::Stream {
 public:
  static constexpr auto kReadTime = std::chrono::seconds(30);
  explicit DeadlineStream(int fd);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::chrono::steady_clock::time_point readBy_;
};

}  // namespace phonesim::serve

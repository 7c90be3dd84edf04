/*
 * Keeps new connections on one epoll thread until a whole request head has arrived, and only then
 * gives them to a worker, so a slow head occupies no worker. admit() queues a socket under the
 * mutex and wakes the loop through an eventfd; waiting_ belongs to the loop's thread and needs no
 * lock. Each wait ends in look(), which passes the socket on, or in drop(), which closes it.
 * DeadlineStream is a socket stream whose reads share one deadline, while each write has a wait of
 * its own.
 */
#include "phonesim/serve/gate.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace phonesim::serve {
namespace {

constexpr size_t kHeadPeek = CPPHTTPLIB_HEADER_MAX_LENGTH + 1024;  // a longer head is refused by the server
constexpr auto kWaitStep = std::chrono::seconds(5);               // one wait for a socket, at most

void closeSocket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// Waits until fd is ready for events or the time is up; false on time-out or a hung-up socket.
bool ready(int fd, short events, std::chrono::milliseconds time) {
  pollfd p{fd, events, 0};
  int n;
  do n = ::poll(&p, 1, int(std::max<int64_t>(0, time.count())));
  while (n < 0 && errno == EINTR);
  if (n <= 0 || (p.revents & (POLLERR | POLLNVAL))) return false;
  // A hang-up rules out writing, but a reader must still be let through to fetch the remaining
  // bytes or the end of the stream.
  if (events == POLLOUT && (p.revents & POLLHUP)) return false;
  return p.revents & (events | POLLHUP);
}

// For any other address family ip becomes empty and port keeps its value.
void address(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  ip = text;
}

}  // namespace

ConnectionGate::ConnectionGate(size_t workers, std::chrono::milliseconds headTime, std::function<void(int)> serve)
    : headTime_(headTime), serve_(std::move(serve)), workers_(workers) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{EPOLLIN, {.fd = wake_}};
  if (epoll_ < 0 || wake_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0)
    throw std::runtime_error(std::string("cannot wait for connections: ") + std::strerror(errno));
  // Started last, since the loop uses both descriptors at once.
  thread_ = std::thread([this] { loop(); });
}

ConnectionGate::~ConnectionGate() {
  stop();
  ::close(wake_);
  ::close(epoll_);
}

void ConnectionGate::admit(int fd) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      incoming_.push_back(fd);
      // Marks the socket as handed over; one that comes after stop() began keeps its number and is
      // closed below.
      fd = -1;
    }
  }
  if (fd >= 0) closeSocket(fd);
  uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
}

void ConnectionGate::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
  // The loop is joined before the workers shut down, because look() may still enqueue work for
  // them until it ends.
  thread_.join();
  workers_.shutdown();
  for (int fd : incoming_) closeSocket(fd);  // admitted while the workers finished
  incoming_.clear();
}

void ConnectionGate::loop() {
  std::vector<epoll_event> events(64);
  for (;;) {
    auto now = Clock::now();
    // Sleeps a second at most, or less if a head is due sooner: with 300 ms left for one
    // connection, the wait is 300 ms.
    auto next = now + std::chrono::seconds(1);
    for (auto& [fd, w] : waiting_) next = std::min(next, w.since + headTime_);
    // Rounded up, as 0.4 ms cut to 0 would make the loop spin until the deadline passed.
    int wait = int(std::chrono::ceil<std::chrono::milliseconds>(std::max(next - now, Clock::duration(0))).count());
    int n = epoll_wait(epoll_, events.data(), int(events.size()), wait);

    std::vector<int> arrived;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      // Taken over in one swap, so that sockets are handled without holding up admit().
      arrived.swap(incoming_);
    }
    for (int i = 0; i < n; i++) {
      int fd = events[i].data.fd;
      if (fd == wake_) {
        uint64_t count;
        // Resets the counter; otherwise the eventfd would stay readable and wake the loop again at
        // once.
        [[maybe_unused]] auto got = ::read(wake_, &count, sizeof count);
        continue;
      }
      if (auto it = waiting_.find(fd); it != waiting_.end()) look(fd, it->second);
    }
    for (int fd : arrived) {
      // Edge-triggered, because look() only peeks: the unread bytes would make a level-triggered
      // wait return again and again.
      epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLET, {.fd = fd}};
      if (waiting_.size() >= kMaxWaiting || epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
        closeSocket(fd);
        continue;
      }
      auto& w = waiting_[fd] = Waiting{Clock::now()};
      look(fd, w);  // what came before it was watched
    }
    now = Clock::now();
    // Collected first, since drop() erases from waiting_ and would invalidate the iterator of this
    // loop.
    std::vector<int> late;
    for (auto& [fd, w] : waiting_)
      if (now >= w.since + headTime_) late.push_back(fd);
    for (int fd : late) drop(fd, true);
  }
  std::vector<int> left;
  for (auto& [fd, w] : waiting_) left.push_back(fd);
  for (int fd : left) drop(fd, false);
}

void ConnectionGate::look(int fd, Waiting& waiting) {
  char head[kHeadPeek];
  // Peeking leaves the bytes in the socket for the worker. Each look therefore sees the head from
  // its start, and an end mark split over two arrivals is still found.
  ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) return drop(fd, false);  // closed by the client, or broken
  waiting.started = true;
  bool whole = std::string_view(head, size_t(n)).find("\r\n\r\n") != std::string_view::npos;
  if (!whole && size_t(n) < sizeof head) return;
  // Whole, or longer than a head may be (the server refuses it): a worker takes it from here.
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  // Forgotten before the worker gets it, so the loop cannot drop a socket that is being served.
  // The reference `waiting` is dead from here on.
  waiting_.erase(fd);
  workers_.enqueue([this, fd] { serve_(fd); });
}

void ConnectionGate::drop(int fd, bool timedOut) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end()) return;
  // Only a client that had begun a request gets an answer; a silent connection is just closed.
  if (timedOut && it->second.started) {
    static const std::string body = R"({"error":"the request took too long to arrive"})";
    static const std::string answer =
        "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Type: application/json\r\n"
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // What came is read first: closing a socket with unread bytes resets it, and the answer
    // would be lost with them.
    char skipped[4096];
    while (::recv(fd, skipped, sizeof skipped, MSG_DONTWAIT) > 0) {}
    // Sent without blocking, so a client that does not read cannot stall the other connections.
    [[maybe_unused]] auto sent = ::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  waiting_.erase(it);
  closeSocket(fd);
}

// The deadline is set once and not renewed by a read, so bytes that trickle in do not extend it.
DeadlineStream::DeadlineStream(int fd) : fd_(fd), readBy_(std::chrono::steady_clock::now() + kReadTime) {}

bool DeadlineStream::is_readable() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readBy_ - std::chrono::steady_clock::now());
  // With 12 s left this waits 5 s at most, with 2 s left only those 2 s.
  return left.count() > 0 && ready(fd_, POLLIN, std::min<std::chrono::milliseconds>(left, kWaitStep));
}

bool DeadlineStream::is_writable() const { return ready(fd_, POLLOUT, kWaitStep); }

ssize_t DeadlineStream::read(char* ptr, size_t size) {
  if (!is_readable()) return -1;
  ssize_t n;
  do n = ::recv(fd_, ptr, size, 0);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  ssize_t n;
  // May take fewer bytes than asked; the count returned tells the caller how many went.
  do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n;
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) address(addr, ip, port);
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) address(addr, ip, port);
}

}  // namespace phonesim::serve

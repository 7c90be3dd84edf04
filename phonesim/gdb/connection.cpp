/*
 * Carries gdb's remote protocol over TCP. A Listener binds the port and hands out connected
 * sockets, and a Connection owns one such socket and closes it. Reading goes through byte(), which
 * closes the socket at the end of the stream or on an error; from then on receive, send and
 * readable do nothing. receive answers each packet with + or -, while send does not wait for its
 * acknowledgement: the next receive skips it.
 */
#include "phonesim/gdb/connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace phonesim::gdb {

// The host is a name or an address, IPv4 or IPv6; the first address it has that takes the port.
Listener::Listener(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The service is always digits here, so no lookup of service names is needed.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0)
    throw std::runtime_error("debugger host '" + host + "': " + ::gai_strerror(error));
  std::string failure = "no address";
  for (addrinfo* at = found; at && fd_ < 0; at = at->ai_next) {
    int fd = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (fd < 0) continue;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, 1) == 0) {
      fd_ = fd;
      break;
    }
    // Kept before close, which may change errno. Each failed bind or listen overwrites it, so the
    // message tells of the last one.
    failure = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  // Thrown only after freeaddrinfo, so the address list is not leaked.
  if (fd_ < 0)
    throw std::runtime_error("cannot listen for a debugger on " + host + ":" + std::to_string(port) + ": " + failure);
  // Port 0 lets the system choose, so the real number has to be asked of the bound socket.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

int Listener::accept() {
  int fd = ::accept(fd_, nullptr, nullptr);
  if (fd < 0) throw std::runtime_error(std::string("debugger connection: ") + std::strerror(errno));
  // Packets are small and each waits for a reply; without this, TCP may hold them back to merge
  // them.
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

Connection::~Connection() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<char> Connection::byte() {
  if (fd_ < 0) return std::nullopt;
  char c;
  ssize_t n;
  do n = ::read(fd_, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    ::close(fd_);
    fd_ = -1;
    return std::nullopt;
  }
  return c;
}

std::optional<std::string> Connection::receive() {
  for (;;) {
    auto c = byte();
    if (!c) return std::nullopt;
    // An interrupt is a bare byte between packets. Inside a packet the same byte is ordinary
    // payload.
    if (*c == '\x03') return std::string("\x03");
    if (*c != '$') continue;  // acknowledgements and noise between packets
    std::string payload;
    unsigned sum = 0;
    for (;;) {
      c = byte();
      if (!c) return std::nullopt;
      if (*c == '#') break;
      payload += *c;
      sum += uint8_t(*c);
    }
    char digits[3] = {0, 0, 0};
    for (int i = 0; i < 2; ++i) {
      c = byte();
      if (!c) return std::nullopt;
      digits[i] = *c;
    }
    // The checksum is the payload's byte sum modulo 256: "OK" is 0x4F + 0x4B = 0x9A, sent as
    // $OK#9a. On a mismatch the "-" asks for the packet again and the loop waits for it.
    bool good = std::strtoul(digits, nullptr, 16) == (sum & 0xFF);
    ::write(fd_, good ? "+" : "-", 1);
    if (good) return payload;
  }
}

void Connection::send(const std::string& payload) {
  if (fd_ < 0) return;
  std::string packet = "$";
  unsigned sum = 0;
  for (char c : payload) {
    // These characters have a meaning in the framing, * marking a repeated run in replies. '#'
    // (0x23) goes out as '}' and 0x03, and the checksum counts those two bytes, not the original.
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      packet += '}';
      sum += uint8_t('}');
      c ^= 0x20;
    }
    packet += c;
    sum += uint8_t(c);
  }
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
  packet += tail;
  // A write may take only part of the packet, so the rest is sent from where it stopped.
  for (size_t sent = 0; sent < packet.size();) {
    ssize_t n = ::write(fd_, packet.data() + sent, packet.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += size_t(n);
  }
  // The acknowledgement is read with the next packet.
}

bool Connection::readable() {
  if (fd_ < 0) return false;
  // A hang-up also makes poll return above 0, so the receive that follows finds out that the
  // debugger has gone.
  pollfd entry{fd_, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

}  // namespace phonesim::gdb

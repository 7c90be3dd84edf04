// The guards of the page's server: a random token, and Host and Origin headers that must name
// the address it listens on (so a foreign web page cannot reach it through DNS rebinding).
#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <httplib.h>

namespace phonesim::serve {

// 128 random bits from the system's source, as 32 hexadecimal digits.
std::string makeToken();
// The token kept in file, so that a page stays connected across restarts of the server: read
// when the file holds one and only its owner may read it, else a new one written there (mode
// 0600). Throws std::runtime_error when the file cannot be written, or when something other
// than a regular file (a named pipe, a device, a folder) is in its place.
std::string keptToken(const std::filesystem::path& file);
// Compares in time that does not depend on where the texts differ.
bool sameToken(std::string_view given, std::string_view token);
// The value of cookie `name` in a Cookie header.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name);

class HostCheck {
 public:
  HostCheck(const std::string& host, int port);
  // A Host header names this server: its address and port (for a loopback address also
  // localhost, 127.0.0.1 and [::1]; for a wildcard address any address literal, never a name).
  bool allowsHost(std::string_view hostHeader) const;
  // An Origin header, when a request has one, is this server's own http origin.
  bool allowsOrigin(std::string_view origin) const;

 private:
  int port_;
  bool wildcard_;
  std::set<std::string> names_;  // lower case, with the port
};

// A request the server would read a body for: one with a length or chunks, and every method
// that takes one (without a length such a body is read until the client closes).
bool carriesBody(const httplib::Request& req);

// The guard every request passes on its head alone, before any body is read: its Host and Origin
// headers name this server, and the API and every request with a body carry the token (the
// X-Phone-Token header or the cookie). The printed address, /?token=..., keeps the token in the
// cookie.
class RequestGuard {
 public:
  RequestGuard(const std::string& host, int port, std::string token);
  // Answers the request when it is refused or redirected, and says so; false lets it through.
  bool answers(const httplib::Request& req, httplib::Response& res) const;

 private:
  HostCheck hosts_;
  std::string token_;
  std::string cookie_;  // the cookie's name, one per port
};

}  // namespace phonesim::serve

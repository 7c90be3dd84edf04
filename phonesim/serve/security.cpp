/*
 * Decides from a request's head whether the page's server handles it, refuses it or redirects it.
 * RequestGuard::answers asks HostCheck about the Host and Origin headers first, then looks for the
 * token in a header or cookie, and last weighs whether the path or a body needs it. The token
 * comes from makeToken or, across restarts, from keptToken's file. The guard's fields are set in
 * its constructor and answers is const, so one request leaves nothing behind for the next.
 */
#include "phonesim/serve/security.h"
#include "phonesim/serve/http.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <fstream>
#include <random>

namespace phonesim::serve {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

// An IPv4 address in digits and dots, or an IPv6 one in brackets.
bool isAddressLiteral(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2).find_first_not_of("0123456789abcdef:.") == std::string_view::npos;
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

std::string makeToken() {
  std::array<unsigned char, 16> bytes{};
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  if (!urandom.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) token += {digits[byte >> 4], digits[byte & 15]};
  return token;
}

std::string keptToken(const std::filesystem::path& file) {
  // Non-blocking: a named pipe in its place must not stall the start with no way to stop it.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    struct stat info {};
    char text[33] = {};
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Any group or other permission bit makes the file unusable: 0640 & 077 is 040, while 0600
    // gives 0. The tests short-circuit, so nothing is read from a file that fails one. Only the
    // first 32 bytes count, so a trailing newline does no harm.
    bool usable = regular && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 && ::read(fd, text, 32) == 32;
    ::close(fd);
    if (!regular) throw std::runtime_error("cannot keep the token in " + file.string() + ": it is not a regular file");
    std::string token(text, 32);
    if (usable && token.find_first_not_of("0123456789abcdef") == std::string::npos) return token;
  }
  // Reached when the file cannot be opened or holds no usable token. The new one is written beside
  // it and renamed over it, so a reader never finds half a token.
  std::string token = makeToken();
  std::filesystem::path fresh = file;
  fresh += ".new";
  ::unlink(fresh.c_str());
  // O_EXCL fails if something has taken the name since the unlink, and mode 0600 applies from
  // creation on.
  fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 && ::write(fd, token.data(), token.size()) == ssize_t(token.size());
  if (fd >= 0) ::close(fd);
  if (!written || ::rename(fresh.c_str(), file.c_str()) != 0)
    throw std::runtime_error("cannot keep the token in " + file.string() + ": " + std::strerror(errno));
  return token;
}

bool sameToken(std::string_view given, std::string_view token) {
  // Differences gather in one byte with no early exit: a wrong length sets it to 1 at once, and
  // each position missing from given ORs in 1. An empty token matches nothing, not even an empty
  // given.
  unsigned char differ = given.size() != token.size();
  for (size_t i = 0; i < token.size(); i++) differ |= static_cast<unsigned char>(i < given.size() ? given[i] ^ token[i] : 1);
  return differ == 0 && !token.empty();
}

std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
  }
  return std::nullopt;
}

HostCheck::HostCheck(const std::string& host, int port)
    : port_(port), wildcard_(host == "0.0.0.0" || host == "::" || host == "[::]") {
  std::string suffix = ":" + std::to_string(port);
  std::string name = lower(host);
  // An IPv6 host gets the brackets a Host header has: ::1 on port 8080 is stored as [::1]:8080.
  if (name.find(':') != std::string::npos && !name.starts_with('[')) name = "[" + name + "]";
  std::set<std::string> hosts = {name};
  if (isLoopback(name)) hosts.insert({"localhost", "127.0.0.1", "[::1]"});
  for (auto& h : hosts) {
    names_.insert(h + suffix);
    if (port == 80) names_.insert(h);  // browsers leave out the default port
  }
}

bool HostCheck::allowsHost(std::string_view hostHeader) const {
  std::string host = lower(hostHeader);
  if (names_.contains(host)) return true;
  if (!wildcard_) return false;
  // The last colon, since an IPv6 literal has its own: [fe80::1]:8080 splits into [fe80::1] and
  // 8080.
  size_t colon = host.rfind(':');
  if (colon == std::string::npos || host.substr(colon + 1) != std::to_string(port_)) return false;
  return isAddressLiteral(host.substr(0, colon));
}

bool HostCheck::allowsOrigin(std::string_view origin) const {
  return origin.starts_with("http://") && allowsHost(origin.substr(7));
}

bool carriesBody(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  if (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0") return true;
  return req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE" ||
         req.method == "PRI";
}

// Browsers share cookies between the ports of one host, so the port in the name keeps two servers
// apart.
RequestGuard::RequestGuard(const std::string& host, int port, std::string token)
    : hosts_(host, port), token_(std::move(token)), cookie_("phone_token_" + std::to_string(port)) {}

bool RequestGuard::answers(const httplib::Request& req, httplib::Response& res) const {
  if (!hosts_.allowsHost(req.get_header_value("Host"))) {
    sendError(res, 403, "the Host header does not name this server");
    return true;
  }
  if (req.has_header("Origin") && !hosts_.allowsOrigin(req.get_header_value("Origin"))) {
    sendError(res, 403, "requests from other origins are refused");
    return true;
  }
  auto cookie = cookieValue(req.get_header_value("Cookie"), cookie_);
  bool hasToken = sameToken(req.get_header_value("X-Phone-Token"), token_) || (cookie && sameToken(*cookie, token_));
  if (req.path == "/" && req.has_param("token")) {  // the printed address: keep the token in a cookie
    // A wrong token here is refused even when the cookie holds the right one.
    if (!sameToken(req.get_param_value("token"), token_)) {
      sendError(res, 403, "wrong token: open the address that phonesim serve printed");
      return true;
    }
    res.set_header("Set-Cookie", cookie_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
    // The redirect takes the token out of the address; 303 makes the browser fetch / with GET.
    res.set_redirect("/", 303);
    return true;
  }
  // The API needs the token; so does every request with a body, whatever its path.
  if (!hasToken && (req.path.starts_with("/api/") || carriesBody(req))) {
    sendError(res, 403, "no token: open the address that phonesim serve printed");
    return true;
  }
  // Without a token only bodiless requests outside /api/ get here, such as a GET of the page's
  // files.
  return false;
}

}  // namespace phonesim::serve

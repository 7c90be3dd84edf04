/*
 * Splits the --gdb value into host and port, checks the port and opens the Listener.
 */
#include "phonesim/gdb/listen.h"

#include <stdexcept>

namespace phonesim::gdb {

std::unique_ptr<Listener> listen(const std::string& where) {
  // The last colon, since an IPv6 host has its own: "[::1]:2345" splits into "[::1]" and "2345".
  size_t colon = where.rfind(':');
  std::string host = colon == std::string::npos || colon == 0 ? "127.0.0.1" : where.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);  // [::1]
  std::string port = colon == std::string::npos ? where : where.substr(colon + 1);
  // Digits and length are checked first, so stoi can neither throw nor overflow.
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 ||
      std::stoi(port) > 65535)
    throw std::runtime_error("--gdb takes [HOST:]PORT, not '" + where + "'");
  return std::make_unique<Listener>(host, std::stoi(port));
}

}  // namespace phonesim::gdb

// Where the debugger connects: "PORT" or "HOST:PORT" (a name such as localhost, an IPv4 address,
// or an IPv6 one in brackets), on the loopback address 127.0.0.1 unless a host is given.
#pragma once
#include <memory>
#include <string>

#include "phonesim/gdb/connection.h"

namespace phonesim::gdb {

std::unique_ptr<Listener> listen(const std::string& where);

}  // namespace phonesim::gdb

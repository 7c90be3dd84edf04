// Where the debugger connects: "PORT" or "HOST:PORT", on the loopback address unless a host is given.
#pragma once
#include <memory>
#include <string>

#include "phonesim/gdb/connection.h"

namespace phonesim::gdb {

std::unique_ptr<Listener> listen(const std::string& where);

}  // namespace phonesim::gdb

// gdb's `monitor` commands: the phone's own commands, typed at the debugger's prompt.
#pragma once
#include <string>

#include "core/phone_core.h"

namespace phonesim::gdb {

// Runs one monitor command line and answers what it prints. Commands that run the phone (press,
// wait, stop) are refused unless it is held between inputs (betweenInputs): in the middle of a
// guest call they would run the firmware inside itself.
std::string monitorCommand(core::PhoneCore& phone, const std::string& line, bool betweenInputs);

}  // namespace phonesim::gdb

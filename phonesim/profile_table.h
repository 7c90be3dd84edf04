// What `run --profile` prints: one line of figures per module, then each module's top
// functions by instructions, its service calls and its services by host time.
#pragma once
#include <string>
#include <vector>

#include "core/json.h"
#include "core/phone_core.h"

namespace phonesim {

std::string profileTable(const std::vector<core::ModuleView>& modules, size_t top = 5);

// A module's figures as the page's Modules panel reads them.
fw::Json moduleJson(const core::ModuleView& module);

}  // namespace phonesim

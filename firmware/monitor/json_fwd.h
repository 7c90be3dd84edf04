// The JSON value of the trace and the front ends, declared only: enough to pass one by reference.
// Code that builds, reads or prints JSON includes firmware/monitor/json.h.
#pragma once
#include <nlohmann/json_fwd.hpp>

namespace fw {

using Json = nlohmann::ordered_json;

}  // namespace fw

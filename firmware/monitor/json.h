// The JSON library, for the code that builds, reads or prints JSON (the alias is fw::Json).
#pragma once
#include <nlohmann/json.hpp>

#include "firmware/monitor/json_fwd.h"

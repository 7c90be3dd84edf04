// The JSON library for a front end that builds, reads or prints JSON; phone_core.h only declares
// core::Json, so including it stays light.
#pragma once
#include "firmware/monitor/json.h"

// The JSON library for a front end that builds, reads or prints JSON, and the trace subscriber
// that takes each record as a JSON value; phone_core.h leaves both out, so including it stays
// light.
#pragma once
#include "core/phone_core.h"
#include "firmware/monitor/json.h"

namespace core {

using fw::Json;

template <class JsonSink>
int PhoneCore::subscribe(fw::TraceKinds kinds, JsonSink sink) {
  return subscribeLines(kinds, [sink = std::move(sink)](const fw::TraceLine& line) { sink(Json::parse(line.text)); });
}

}  // namespace core

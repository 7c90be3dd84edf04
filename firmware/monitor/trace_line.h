// A finished trace record as its subscribers take it: the vocabulary of the trace that a front
// end sees, without the record writer.
#pragma once
#include <functional>
#include <string_view>

#include "firmware/monitor/trace_kinds.h"

namespace fw {

// A finished record: its kind, and its text, one JSON object without the line's end.
struct TraceLine {
  TraceKind kind;
  std::string_view text;
};
using TraceLineSink = std::function<void(const TraceLine&)>;

}  // namespace fw

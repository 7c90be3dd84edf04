// The trace's record kinds, from the one list in firmware/monitor/trace_kinds.def.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fw {

enum class TraceKind : uint8_t {
#define TRACE_KIND(id, name, fields, when) id,
#include "firmware/monitor/trace_kinds.def"
};
constexpr int kTraceKindCount = 0
#define TRACE_KIND(id, name, fields, when) +1
#include "firmware/monitor/trace_kinds.def"
    ;
inline constexpr std::string_view kTraceKindNames[kTraceKindCount] = {
#define TRACE_KIND(id, name, fields, when) name,
#include "firmware/monitor/trace_kinds.def"
};
// "call", "draw", ...: inline, as every record writes it.
constexpr std::string_view traceKindName(TraceKind kind) { return kTraceKindNames[int(kind)]; }

// A set of record kinds, one bit each.
using TraceKinds = uint32_t;
constexpr TraceKinds traceKinds(std::initializer_list<TraceKind> kinds) {
  TraceKinds set = 0;
  for (TraceKind kind : kinds) set |= 1u << int(kind);
  return set;
}
constexpr TraceKinds kAllTraceKinds = (1u << kTraceKindCount) - 1;

// The table of docs/trace.md: one Markdown row per record kind (kind, fields, when), the last
// trace file's cut record included, below its header.
std::string traceKindsTable();

}  // namespace fw

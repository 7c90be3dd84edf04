// The trace's record kinds, from the one list in firmware/monitor/trace_kinds.def.
#pragma once
#include <cstdint>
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

// The table of docs/trace.md: one Markdown row per record kind (kind, fields, when), the last
// trace file's cut record included, below its header.
std::string traceKindsTable();

}  // namespace fw

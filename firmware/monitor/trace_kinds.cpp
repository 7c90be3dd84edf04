/*
 * Expands the list of record kinds into Markdown: both macros turn an entry into a call of row(),
 * so the rows keep the list's order.
 */
#include "firmware/monitor/trace_kinds.h"

namespace fw {

std::string traceKindsTable() {
  std::string table = "| kind | fields | when |\n|---|---|---|\n";
  auto row = [&](std::string_view name, std::string_view fields, std::string_view when) {
    table.append("| `").append(name).append("` | ").append(fields).append(" | ").append(when).append(" |\n");
  };
#define TRACE_KIND(id, name, fields, when) row(name, fields, when);
#define TRACE_CUT(name, fields, when) row(name, fields, when);
#include "firmware/monitor/trace_kinds.def"
  return table;
}

}  // namespace fw

/*
 * Turns the phone core's per-module counters into a fixed-width text table and, for one module, a
 * JSON object. The table goes through the modules twice, first for one row each and then for the
 * lists below, with the same line buffer reused throughout. Both forms just read the views they
 * are given and keep nothing between calls.
 */
#include "phonesim/profile_table.h"

#include <algorithm>
#include <cstdio>

namespace phonesim {

std::string profileTable(const std::vector<core::ModuleView>& modules, size_t top) {
  std::string out;
  char line[200];
  std::snprintf(line, sizeof line, "%-10s %9s %6s %5s %7s %7s %5s %5s %12s %9s\n", "module", "heap", "blocks",
                "texts", "timers", "dormant", "hooks", "files", "instructions", "services");
  out += line;
  for (auto& m : modules) {
    // The widths repeat those of the heading above, so a column has to change in both. The star
    // counts toward the ten places of the name.
    std::snprintf(line, sizeof line, "%-10s %9llu %6d %5d %7d %7d %5d %5d %12llu %9llu\n",
                  (m.name + (m.alive ? "" : "*")).c_str(), (unsigned long long)m.heapBytes, m.heapBlocks,
                  m.texts, m.pendingTimers, m.dormantTimers, m.hooks, m.openFiles,
                  (unsigned long long)m.instructions, (unsigned long long)m.servicesCalled);
    out += line;
  }
  if (std::any_of(modules.begin(), modules.end(), [](auto& m) { return !m.alive; }))
    out += "(* unloaded before the end)\n";
  auto section = [&](const core::ModuleView& m, const char* title, const std::vector<core::Counted>& list,
                     const char* unit, double scale) {
    if (list.empty()) return;
    out += "\n" + m.name + (m.alive ? "" : " (unloaded)") + ": " + title + "\n";
    // Entries are taken from the front as they come; nothing is sorted here, so the list has to
    // arrive largest first.
    for (size_t i = 0; i < list.size() && i < top; ++i) {
      std::snprintf(line, sizeof line, "  %-28s %14.0f %s\n", list[i].name.c_str(), double(list[i].count) * scale, unit);
      out += line;
    }
  };
  for (auto& m : modules) {
    section(m, "top functions", m.functions, "instructions", 1.0);
    section(m, "service calls", m.calls, "calls", 1.0);
    // These counts are nanoseconds, and the scale makes them microseconds: 2600 prints as 3.
    section(m, "services by host time", m.serviceNanos, "us", 1e-3);
  }
  return out;
}

fw::Json moduleJson(const core::ModuleView& m) {
  auto counted = [](const std::vector<core::Counted>& list) {
    // Starts as an array so that an empty list is written as [] and not as null.
    fw::Json out = fw::Json::array();
    for (auto& c : list) out.push_back({{"name", c.name}, {"count", c.count}});
    return out;
  };
  return {{"id", m.id},
          {"name", m.name},
          {"base", fw::hex32(m.base)},
          {"size", m.size},
          {"heap_bytes", m.heapBytes},
          {"heap_blocks", m.heapBlocks},
          {"texts", m.texts},
          {"timers_pending", m.pendingTimers},
          {"timers_dormant", m.dormantTimers},
          {"hooks", m.hooks},
          {"files", m.openFiles},
          {"books", m.books},
          {"instructions", m.instructions},
          {"services_called", m.servicesCalled},
          {"calls", counted(m.calls)},
          {"functions", counted(m.functions)},
          {"service_ns", counted(m.serviceNanos)}};
}

}  // namespace phonesim

/*
 * Collects per-module figures from the phone's heap, texts, timers, hooks, files and books, then
 * presents them as JSON or as a plain table. moduleFigures takes a snapshot by value, so json and
 * profileTable work without the phone. Counts are first summed by name in a map and then put
 * through mostFirst, which gives each list its order. Figures by function are added in a second
 * pass, and only while profiling is on.
 */
#include "firmware/monitor/module_figures.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "firmware/phone.h"

namespace fw {
namespace {

// Zero counts are dropped. The map hands names over in alphabetical order and the stable sort
// keeps that order for ties: a 2, b 5, c 2 becomes b, a, c.
std::vector<Counted> mostFirst(std::map<std::string, uint64_t> counts) {
  std::vector<Counted> list;
  for (auto& [name, count] : counts)
    if (count) list.push_back({name, count});
  std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.count > b.count; });
  return list;
}

// The index into perNumber is the service number. Numbers that share a name are added together,
// and one the registry does not know is listed by its hex value.
std::map<std::string, uint64_t> byService(Phone& phone, const std::vector<uint64_t>& perNumber) {
  std::map<std::string, uint64_t> counts;
  for (uint32_t number = 0; number < perNumber.size(); ++number) {
    if (!perNumber[number]) continue;
    const ServiceInfo* service = phone.registry().find(number);
    counts[service ? service->name : hex32(number)] += perNumber[number];
  }
  return counts;
}

// The function a block starts in: the name of the nearest symbol, without its offset.
std::string functionAt(const Module& module, uint32_t address) {
  std::string name = module.image.describe(address);
  return name.substr(0, name.find('+'));
}

}  // namespace

// An unloaded module keeps its call and instruction counts, while its heap, texts and other
// holdings are looked up by id as they stand now.
std::vector<ModuleFigures> moduleFigures(Phone& phone, bool unloaded) {
  std::vector<ModuleFigures> list;
  for (Module* m : unloaded ? phone.modules().all() : phone.modules().alive()) {
    ModuleFigures f;
    f.alive = m->alive;
    f.id = m->id;
    f.name = m->name;
    f.base = m->base();
    f.size = m->size();
    for (const HeapBlock& block : phone.heap().blocksOf(m->id)) {
      f.heapBytes += block.size;
      ++f.heapBlocks;
    }
    f.texts = phone.texts().ownedBy(m->id).size();
    // The conditional picks which of the two counters to increment, so each timer is counted once.
    for (Timer* timer : phone.timers().ownedBy(m->id)) ++(timer->pending() ? f.timersPending : f.timersDormant);
    // Each comparison adds 0 or 1. Key hooks and the hooks of every event code go into the same
    // total.
    for (const Hook& hook : phone.keyHooks()) f.hooks += hook.module == m->id;
    for (auto& [code, hooks] : phone.eventHooks())
      for (const Hook& hook : hooks) f.hooks += hook.module == m->id;
    for (auto& [handle, owner] : phone.fileOwners()) f.files += owner == m->id;
    f.books = phone.books().ownedBy(m->id).size();
    f.instructions = m->instructions;
    f.servicesCalled = m->servicesCalled;
    f.calls = mostFirst(byService(phone, m->serviceCalls));
    f.serviceNanos = mostFirst(byService(phone, m->serviceNanos));
    list.push_back(std::move(f));
  }
  if (!phone.profiling()) return list;
  for (auto& f : list) {
    // The id was just read from the same table, which keeps unloaded modules, so find has a result
    // here.
    Module& m = *phone.modules().find(f.id);
    std::map<std::string, uint64_t> functions;
    // The CPU's block counts cover all guest code, hence the address filter. An unloaded module
    // uses its own saved counts, because its memory may since hold another module.
    for (auto& [address, count] : m.alive ? phone.cpu().blockCounts() : m.profiledBlocks)
      if (m.contains(address)) functions[functionAt(m, address)] += count;
    f.functions = mostFirst(functions);
  }
  return list;
}

Json ModuleFigures::json() const {
  // Keeps the list's order by writing an array of name and count pairs; an object keyed by name
  // would not promise it.
  auto counted = [](const std::vector<Counted>& list) {
    Json out = Json::array();
    for (auto& c : list) out.push_back({{"name", c.name}, {"count", c.count}});
    return out;
  };
  return {{"id", id},
          {"name", name},
          {"base", hex32(base)},
          {"size", size},
          {"alive", alive},
          {"heap_bytes", heapBytes},
          {"heap_blocks", heapBlocks},
          {"texts", texts},
          {"timers_pending", timersPending},
          {"timers_dormant", timersDormant},
          {"hooks", hooks},
          {"files", files},
          {"books", books},
          {"instructions", instructions},
          {"services_called", servicesCalled},
          {"calls", counted(calls)},
          {"functions", counted(functions)},
          {"service_ns", counted(serviceNanos)}};
}

// One summary row per module comes first, then up to three ranked sections for each. top limits
// each section separately: with top 5 a module can show 15 lines.
std::string profileTable(const std::vector<ModuleFigures>& modules, size_t top) {
  std::string out;
  char line[160];
  // These column widths must match those of the row format below, or headings and figures drift
  // apart.
  std::snprintf(line, sizeof line, "%-10s %9s %6s %5s %7s %7s %5s %5s %12s %9s\n", "module", "heap", "blocks",
                "texts", "timers", "dormant", "hooks", "files", "instructions", "services");
  out += line;
  for (auto& m : modules) {
    // The joined name is a temporary that lives until the end of this statement, long enough for
    // snprintf to read it.
    std::snprintf(line, sizeof line, "%-10s %9llu %6llu %5llu %7llu %7llu %5llu %5llu %12llu %9llu\n",
                  (m.name + (m.alive ? "" : "*")).c_str(), (unsigned long long)m.heapBytes, (unsigned long long)m.heapBlocks,
                  (unsigned long long)m.texts, (unsigned long long)m.timersPending,
                  (unsigned long long)m.timersDormant, (unsigned long long)m.hooks,
                  (unsigned long long)m.files, (unsigned long long)m.instructions,
                  (unsigned long long)m.servicesCalled);
    out += line;
  }
  // Prints nothing for an empty list, so a run without profiling data has no headings without
  // rows.
  auto section = [&](const ModuleFigures& m, const char* title, const std::vector<Counted>& list,
                     const char* unit, double scale) {
    if (list.empty()) return;
    out += "\n" + m.name + (m.alive ? "" : " (unloaded)") + ": " + title + "\n";
    for (size_t i = 0; i < list.size() && i < top; ++i) {
      std::snprintf(line, sizeof line, "  %-28s %14.0f %s\n", list[i].name.c_str(), double(list[i].count) * scale, unit);
      out += line;
    }
  };
  // Explains the asterisk only when a row carries one.
  if (std::any_of(modules.begin(), modules.end(), [](auto& m) { return !m.alive; }))
    out += "(* unloaded before the end)\n";
  for (auto& m : modules) {
    section(m, "top functions", m.functions, "instructions", 1.0);
    section(m, "service calls", m.calls, "calls", 1.0);
    // Nanoseconds times 1e-3 are microseconds: 2500000 is printed as 2500.
    section(m, "services by host time", m.serviceNanos, "us", 1e-3);
  }
  return out;
}

}  // namespace fw

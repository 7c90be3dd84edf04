/*
 * Passes trace records to the sinks that ask for their kind. Each sink has a bit mask of kinds,
 * and wanted_ is the union of the masks, so emit can drop an unwanted record before building it.
 * Every change to the sinks must therefore end in recount.
 */
#include "firmware/trace.h"

#include <cstdio>

#include "firmware/logic/files.h"
#include "firmware/logic/text_units.h"

namespace fw {

const char* traceKindName(TraceKind kind) {
  // The order must match TraceKind. A forgotten name still compiles and leaves a null pointer at
  // the end.
  static constexpr const char* kNames[kTraceKindCount] = {"call", "draw",   "box",    "key",   "event", "hw",   "timer",
                                                          "load", "unload", "fault", "leak", "file",  "phone"};
  return kNames[int(kind)];
}

int Trace::addSink(TraceKinds kinds, Sink sink) {
  sinks_.push_back({nextId_, kinds, std::move(sink)});
  recount();
  return nextId_++;
}

void Trace::setKinds(int id, TraceKinds kinds) {
  for (auto& entry : sinks_)
    if (entry.id == id) entry.kinds = kinds;
  recount();
}

void Trace::removeSink(int id) {
  std::erase_if(sinks_, [id](const Entry& entry) { return entry.id == id; });
  recount();
}

void Trace::recount() {
  wanted_ = 0;
  for (auto& entry : sinks_) wanted_ |= entry.kinds;
}

// Timer has the value 6, so its bit is 0x40. A sink must not add or remove sinks while it is
// called, as the loop is walking sinks_.
void Trace::emit(uint64_t now, TraceKind kind, Json fields) {
  if (!wants(kind)) return;
  Json record;
  record["t"] = now;
  record["kind"] = traceKindName(kind);
  for (auto& [key, value] : fields.items()) record[key] = std::move(value);
  TraceKinds bit = 1u << int(kind);
  for (auto& entry : sinks_)
    if (entry.kinds & bit) entry.sink(record);
}

TraceFile::TraceFile(const std::string& path) : out_(path, std::ios::trunc) {}

void TraceFile::write(const Json& record) {
  // Invalid UTF-8 is replaced, where the default handler would throw.
  out_ << record.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

std::string traceText(const std::u16string& units, size_t limit) {
  if (units.size() <= limit) return unitsToUtf8(units);
  return unitsToUtf8(std::u16string_view(units).substr(0, limit)) + "\u2026";
}

std::string hex32(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace fw

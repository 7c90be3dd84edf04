#include "firmware/trace.h"

#include <cstdio>

#include "firmware/logic/files.h"
#include "firmware/logic/text_units.h"

namespace fw {

int Trace::addSink(Sink sink) {
  sinks_.emplace_back(nextId_, std::move(sink));
  return nextId_++;
}

void Trace::removeSink(int id) {
  std::erase_if(sinks_, [id](const auto& entry) { return entry.first == id; });
}

void Trace::emit(uint64_t now, const char* kind, Json fields) {
  Json record;
  record["t"] = now;
  record["kind"] = kind;
  for (auto& [key, value] : fields.items()) record[key] = std::move(value);
  for (auto& [id, sink] : sinks_) sink(record);
}

TraceFile::TraceFile(const std::string& path) : out_(path, std::ios::trunc) {}

void TraceFile::write(const Json& record) {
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

// The trace: one JSON object per record, every record with its virtual time and kind.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fw {

using Json = nlohmann::ordered_json;

enum class TraceKind : uint8_t { Call, Draw, Box, Key, Event, Hw, Timer, Load, Unload, Fault, Leak, File, Phone };
constexpr int kTraceKindCount = int(TraceKind::Phone) + 1;
const char* traceKindName(TraceKind kind);  // "call", "draw", ...

// A set of record kinds, one bit each.
using TraceKinds = uint32_t;
constexpr TraceKinds traceKinds(std::initializer_list<TraceKind> kinds) {
  TraceKinds set = 0;
  for (TraceKind kind : kinds) set |= 1u << int(kind);
  return set;
}
constexpr TraceKinds kAllTraceKinds = (1u << kTraceKindCount) - 1;

class Trace {
 public:
  using Sink = std::function<void(const Json&)>;

  // Each sink names the kinds it wants; a record that no sink wants is never built, so callers
  // ask wants() before they gather its fields.
  bool wants(TraceKind kind) const { return wanted_ >> int(kind) & 1; }
  int addSink(TraceKinds kinds, Sink sink);
  void setKinds(int id, TraceKinds kinds);
  void removeSink(int id);

  // Emits {"t": now, "kind": kind, ...fields} to the sinks that want the kind.
  void emit(uint64_t now, TraceKind kind, Json fields);

 private:
  struct Entry {
    int id;
    TraceKinds kinds;
    Sink sink;
  };
  void recount();
  std::vector<Entry> sinks_;
  TraceKinds wanted_ = 0;
  int nextId_ = 1;
};

// Writes records as JSON Lines to a file.
class TraceFile {
 public:
  explicit TraceFile(const std::string& path);
  bool ok() const { return out_.good(); }
  void write(const Json& record);

 private:
  std::ofstream out_;
};

// Texts in traces carry the units as stored: each unit becomes the code point of its value.
std::string traceText(const std::u16string& units, size_t limit = 200);
std::string hex32(uint32_t value);  // "0xAARRGGBB"-style, eight digits

}  // namespace fw

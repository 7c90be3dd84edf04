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

class Trace {
 public:
  using Sink = std::function<void(const Json&)>;

  // Records are built only while some sink listens, so an untraced run pays nothing for them.
  bool enabled() const { return !sinks_.empty(); }
  int addSink(Sink sink);
  void removeSink(int id);

  // Emits {"t": now, "kind": kind, ...fields}.
  void emit(uint64_t now, const char* kind, Json fields);

 private:
  std::vector<std::pair<int, Sink>> sinks_;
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

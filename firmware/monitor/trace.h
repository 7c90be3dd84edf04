// The trace: one JSON object per record, every record with its virtual time and kind.
#pragma once
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/monitor/trace_record.h"

namespace fw {

// A set of record kinds, one bit each.
using TraceKinds = uint32_t;
constexpr TraceKinds traceKinds(std::initializer_list<TraceKind> kinds) {
  TraceKinds set = 0;
  for (TraceKind kind : kinds) set |= 1u << int(kind);
  return set;
}
constexpr TraceKinds kAllTraceKinds = (1u << kTraceKindCount) - 1;

// A finished record: its kind, and its text, one JSON object without the line's end.
struct TraceLine {
  TraceKind kind;
  std::string_view text;
};

class Trace {
 public:
  using LineSink = std::function<void(const TraceLine&)>;
  using Sink = std::function<void(const Json&)>;  // the record as a JSON value, parsed from its line

  // Each sink names the kinds it wants; a record that no sink wants is never built, so callers
  // ask wants() before they gather its fields.
  bool wants(TraceKind kind) const { return wanted_ >> int(kind) & 1; }
  int addLineSink(TraceKinds kinds, LineSink sink);
  int addSink(TraceKinds kinds, Sink sink);
  void setKinds(int id, TraceKinds kinds);
  void removeSink(int id);

  // Writes a record of kind at now, its fields filled in by fill(TraceRecord&), when a sink wants
  // the kind.
  template <class Fill>
  void emit(uint64_t now, TraceKind kind, Fill&& fill) {
    if (!wants(kind)) return;
    TraceRecord record(*this, now, kind);
    fill(record);
    record.finish();
  }

 private:
  friend class TraceRecord;
  // The buffer of a record opened while depth() others are open (a service call's record stays
  // open while the guest code it calls makes calls of its own).
  TraceBuffer& open();
  void close() { depth_--; }
  void deliver(TraceKind kind, std::string_view text);

  struct Entry {
    int id;
    TraceKinds kinds;
    LineSink sink;
  };
  void recount();
  std::vector<Entry> sinks_;
  TraceKinds wanted_ = 0;
  int nextId_ = 1;
  std::deque<TraceBuffer> lines_;  // by depth; a deque so that open records keep their buffers
  size_t depth_ = 0;
};

// Writes records as JSON Lines to a file of at most limit bytes. The record that would pass the
// limit, and every one after it, is left out; in its place comes a last record of kind "cut",
// at that record's time, saying so (the file stays within the limit with it).
class TraceFile {
 public:
  static constexpr uint64_t kDefaultLimit = 4ull << 30;  // a day of sleep screen writes 1.1 GB
  static constexpr uint64_t kMinLimit = 4096;            // a smaller limit is raised to this
  explicit TraceFile(const std::string& path, uint64_t limit = kDefaultLimit);
  ~TraceFile();
  bool ok() const { return out_.good(); }
  void write(std::string_view line);
  bool cut() const { return cut_; }
  // Writes out what every open trace file holds, from any thread: for a process that is about
  // to end at once (a run's --timeout), so the file keeps the records up to that moment.
  static void flushAll();

 private:
  static constexpr size_t kBlock = 1 << 16;  // written in blocks of about this size
  void writeOut();
  std::mutex mutex_;
  std::ofstream out_;
  std::string pending_;
  uint64_t limit_;
  uint64_t taken_ = 0;  // bytes written and pending
  bool cut_ = false;
};


}  // namespace fw

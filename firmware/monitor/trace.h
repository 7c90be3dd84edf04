// The trace: one JSON object per record, every record with its virtual time and kind.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "firmware/monitor/trace_line.h"
#include "firmware/monitor/trace_record.h"

namespace fw {

class Trace {
 public:
  using LineSink = TraceLineSink;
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
}  // namespace fw

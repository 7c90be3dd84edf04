/*
 * Hands each finished record to the sinks that asked for its kind; the methods that change the
 * sink list end in recount(), which keeps the mask wants() tests equal to the union of their
 * kinds.
 */
#include "firmware/monitor/json.h"
#include "firmware/monitor/trace.h"

#include <algorithm>
#include <cstdio>

namespace fw {

int Trace::addLineSink(TraceKinds kinds, LineSink sink) {
  sinks_.push_back({nextId_, kinds, std::move(sink)});
  recount();
  return nextId_++;
}

int Trace::addSink(TraceKinds kinds, Sink sink) {
  // Such a sink pays for a parse of its own per record.
  return addLineSink(kinds, [sink = std::move(sink)](const TraceLine& line) { sink(Json::parse(line.text)); });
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

TraceBuffer& Trace::open() {
  if (depth_ == lines_.size()) lines_.emplace_back();
  TraceBuffer& line = lines_[depth_++];
  // The capacity stays, so a later record at this depth reuses the bytes.
  line.size = 0;
  return line;
}

void Trace::deliver(TraceKind kind, std::string_view text) {
  TraceKinds bit = 1u << int(kind);
  TraceLine line{kind, text};
  for (auto& entry : sinks_)
    if (entry.kinds & bit) entry.sink(line);
}

}  // namespace fw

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
  line.size = 0;
  return line;
}

void Trace::deliver(TraceKind kind, std::string_view text) {
  TraceKinds bit = 1u << int(kind);
  TraceLine line{kind, text};
  for (auto& entry : sinks_)
    if (entry.kinds & bit) entry.sink(line);
}

namespace {
std::mutex openFilesMutex;
std::vector<TraceFile*> openFiles;
}  // namespace

TraceFile::TraceFile(const std::string& path, uint64_t limit)
    : out_(path, std::ios::trunc), limit_(std::max(limit, kMinLimit)) {
  pending_.reserve(kBlock + 1024);
  std::lock_guard lock(openFilesMutex);
  openFiles.push_back(this);
}

TraceFile::~TraceFile() {
  {
    std::lock_guard lock(openFilesMutex);
    std::erase(openFiles, this);
  }
  writeOut();
}

void TraceFile::write(std::string_view line) {
  // Room kept for the last record: the time and the limit are at most 20 digits each.
  static constexpr size_t kCutRoom = 160;
  std::lock_guard lock(mutex_);
  if (cut_) return;
  if (taken_ + line.size() + 1 + kCutRoom > limit_) {
    cut_ = true;
    // Every record starts {"t":N,: the left-out record's time.
    std::string_view time = line.starts_with("{\"t\":") ? line.substr(5, line.find(',') - 5) : "0";
    if (time.empty() || time.find_first_not_of("0123456789") != std::string_view::npos) time = "0";
    pending_.append("{\"t\":").append(time).append(",\"kind\":\"cut\",\"limit\":").append(std::to_string(limit_));
    pending_.append(",\"why\":\"the trace file reached its limit; the records after this are left out\"}\n");
    writeOut();
    out_.flush();
    return;
  }
  taken_ += line.size() + 1;
  pending_.append(line);
  pending_ += '\n';
  if (pending_.size() >= kBlock) writeOut();
}

void TraceFile::writeOut() {
  out_.write(pending_.data(), std::streamsize(pending_.size()));
  pending_.clear();
}

void TraceFile::flushAll() {
  std::lock_guard lock(openFilesMutex);
  for (TraceFile* file : openFiles) {
    std::lock_guard fileLock(file->mutex_);
    file->writeOut();
    file->out_.flush();
  }
}


}  // namespace fw

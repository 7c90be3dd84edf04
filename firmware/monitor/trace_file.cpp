/*
 * Collects trace lines in memory and writes them out in blocks, until the limit puts a cut record
 * in place of the rest. A file's own lock guards its text; a second one guards the list of open
 * files, and flushAll() takes the list's lock first, then each file's.
 */
#include "firmware/monitor/trace_file.h"

#include <algorithm>
#include <vector>

namespace fw {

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
    // Off the list before the last write, so flushAll() cannot reach a file that is being
    // destroyed.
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
  // At the least limit, 4096, a first line of 3935 bytes still fits: 3935 + 1 + 160 = 4096.
  if (taken_ + line.size() + 1 + kCutRoom > limit_) {
    cut_ = true;
    // Every record starts {"t":N,: the left-out record's time.
    std::string_view time = line.starts_with("{\"t\":") ? line.substr(5, line.find(',') - 5) : "0";
    // Anything but digits becomes 0, so t stays a number.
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

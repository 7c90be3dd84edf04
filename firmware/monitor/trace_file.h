// A trace written to a file, one record a line.
#pragma once
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace fw {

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

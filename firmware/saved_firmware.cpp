// The saved firmware: the kernel (clock and queue, heaps, modules), the resources, input, the
// devices, what the monitor kept (fault log, crash reports), the open files and the phone's own
// counters. Each part reads its own section; the order is fixed.
#include "firmware/phone.h"

namespace fw {

// Writes one outer section that holds the parts' own sections, then the monitor's records and the
// counters. Nothing in the code looks a part up by name, so loadFirmware must read in exactly this
// order, and a new part has to be added at the same place in both.
void Phone::saveFirmware(StateWriter& out) {
  out.begin("firm");
  scheduler_.save(out);
  heap_.save(out);
  fwram_.save(out);
  modules_.save(out);
  texts_.save(out);
  lists_.save(out);
  books_->save(out);
  timers_->save(out);
  images_.save(out);
  hooks_.save(out);
  keys_.save(out);
  hardware_.save(out);
  vibrator_.save(out);
  boxes_.save(out);
  files_.save(out);

  out.begin("mont");
  out.count(faultLog_.size());
  for (const std::string& line : faultLog_) out.text(line);
  out.count(crashReports_.size());
  for (const CrashReport& report : crashReports_) saveCrashReport(out, report);
  out.end();

  out.begin("cnts");
  out.u64(stats_.servicesCalled);
  out.u64(stats_.leaks);
  out.u64(stats_.faults);
  out.boolean(poweredOn_);
  out.u64(instructionsMark_);
  out.u64(instant_.at);
  out.count(instant_.runs.size());
  for (auto& [module, runs] : instant_.runs) {
    out.i32(module);
    out.u32(runs);
  }
  out.count(folderPaths_.size());
  for (auto& [path, address] : folderPaths_) {
    out.units(path);
    out.u32(address);
  }
  out.end();
  out.end();
}

void Phone::loadFirmware(StateReader& in) {
  in.begin("firm");
  scheduler_.load(in);
  heap_.load(in);
  fwram_.load(in);
  // Needs the heap, so it follows heap_.load; earlier it would be handed the heap from before the
  // load.
  modules_.load(in, heap_);
  texts_.load(in);
  lists_.load(in);
  books_->load(in);
  timers_->load(in);
  images_.load(in);
  hooks_.load(in);
  keys_.load(in);
  hardware_.load(in);
  vibrator_.load(in);
  boxes_.load(in);
  files_.load(in);

  in.begin("mont");
  // Sized first and then filled in place, which also drops the lines held before.
  faultLog_.assign(in.count(4), {});
  for (std::string& line : faultLog_) line = in.text();
  crashReports_.clear();
  for (size_t n = in.count(40); n > 0; --n) crashReports_.push_back(loadCrashReport(in));
  in.end();

  in.begin("cnts");
  stats_.servicesCalled = in.u64();
  stats_.leaks = in.u64();
  stats_.faults = in.u64();
  poweredOn_ = in.boolean();
  instructionsMark_ = in.u64();
  instant_.at = in.u64();
  // The same pattern: blank pairs are made first, then each module and its run count are read into
  // them by reference.
  instant_.runs.assign(in.count(8), {});
  for (auto& [module, runs] : instant_.runs) {
    module = in.i32();
    runs = in.u32();
  }
  // Cleared because the loop only adds or overwrites; paths known before the load would otherwise
  // stay beside the restored ones.
  folderPaths_.clear();
  for (size_t n = in.count(8); n > 0; --n) {
    std::u16string path = in.units();
    uint32_t address = in.u32();
    // Tested against the firmware RAM restored above, which is why the counters come after
    // fwram_.load.
    if (!fwram_.contains(address)) in.fail("a folder path lies outside firmware RAM");
    folderPaths_[path] = address;
  }
  in.end();
  in.end();
}

}  // namespace fw

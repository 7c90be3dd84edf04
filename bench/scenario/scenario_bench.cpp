// A 200,000-line scenario as `phonesim run -q` plays it: Buzzlet resident through 100,000 key
// events 10 ms apart. Prints the resident memory the run ends with and what the prepared steps
// hold per line, and how fast the phone ran compared with the clock on the wall.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "phonesim/run/runner.h"

namespace {

// The resident memory now, from /proc (kB).
long residentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  constexpr int kPairs = 100'000;
  const size_t lines = 2 * kPairs + 1;

  phonesim::RunOptions options;
  options.folder22 = fs::temp_directory_path() / "scenario_bench_folder22";
  options.applets = APPLET_DIR;
  fs::create_directories(options.folder22);
  phonesim::Runner runner(options);
  runner.phone();  // the phone first, so what preparing adds is the steps alone
  const long before = residentKb();
  std::string text = "start Buzzlet\n";
  text.reserve(text.size() + kPairs * 27);
  for (int i = 0; i < kPairs; i++) text += "keyevent 5 short\nwait 10ms\n";
  const double textBytes = double(text.size()) / double(lines);
  const auto wallStart = std::chrono::steady_clock::now();
  runner.prepareText(std::move(text), "storm.scn");
  const long prepared = residentKb();
  runner.run();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  std::printf("scenario lines:               %zu\n", lines);
  std::printf("prepared scenario:            %.1f bytes a line (its text %.1f of them)\n",
              double(prepared - before) * 1024.0 / double(lines), textBytes);
  std::printf("resident memory at the end:   %.1f MB (peak %.1f MB)\n", residentKb() / 1024.0, peakKb() / 1024.0);
  std::printf("wall time:                    %.3f s\n", wall);
  std::printf("simulated seconds per second: %.0f\n", double(runner.phone().now()) / 1000.0 / wall);
  std::printf("failures: %zu, faults: %llu\n", runner.failures().size(),
              (unsigned long long)runner.phone().stats().faults);
  fs::remove_all(options.folder22);
  return runner.failures().empty() ? 0 : 1;
}

// Noctavo's sleep screen with the example settings: the size of its image, the guest instructions
// and wall time of one drawing pass, and a day of screensaver at one pass a second, the trace
// off: how much faster than the clock on the wall the phone runs it. Argument: the mode of the
// timed parts (bench_modes.h).
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/bench_modes.h"
#include "core/phone_core.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  constexpr int kPasses = 2000;
  constexpr uint64_t kDayMs = 24ull * 3600 * 1000;

  fs::path folder22 = fs::temp_directory_path() / "noctavo_bench_folder22";
  fs::create_directories(folder22);
  for (const char* name : {"Noctavo.ini", "Towerlog.ini", "cp1251.bin"})
    fs::copy_file(fs::path(EXAMPLES_DIR) / "folder22" / name, folder22 / name, fs::copy_options::overwrite_existing);

  core::PhoneCore phone(fw::Profile{}, folder22);
  phone.setClock({2026, 12, 20, 9, 5, 9});
  phone.setMissedEvents(0x6);
  phone.start(NOCTAVO_IMAGE);
  phone.playAudio(u"/music/Nightfall - Low Tide.mp3");
  phone.screensaver();
  uint64_t fileBytes = fs::file_size(NOCTAVO_IMAGE), imageBytes = phone.snapshot().modules.at(0).size;

  // One pass as the firmware runs it: a repaint request served at the end of an input.
  phone.setInstructionCounting(true);
  uint64_t instructionsBefore = phone.instructionsExecuted(), callsBefore = phone.stats().servicesCalled;
  for (int i = 0; i < kPasses; i++) phone.repaint();
  double instructions = double(phone.instructionsExecuted() - instructionsBefore) / kPasses;
  double calls = double(phone.stats().servicesCalled - callsBefore) / kPasses;
  phone.setInstructionCounting(false);
  auto debugger = bench::applyMode(phone, argc, argv);

  auto wallStart = Clock::now();
  for (int i = 0; i < kPasses; i++) phone.repaint();
  double perPass = secondsSince(wallStart) / kPasses;

  // A day of the one-second refresh that the first activation starts.
  core::CoreStats before = phone.stats();
  uint64_t simStart = phone.now();
  wallStart = Clock::now();
  phone.wait(kDayMs);
  double dayWall = secondsSince(wallStart);
  double speed = double(phone.now() - simStart) / 1000.0 / dayWall;
  core::CoreStats after = phone.stats();

  std::printf("Noctavo.elf:                       %llu bytes (loaded image %llu bytes)\n",
              (unsigned long long)fileBytes, (unsigned long long)imageBytes);
  std::printf("guest instructions per pass:       %.0f (counted)\n", instructions);
  std::printf("service calls per pass:            %.1f\n", calls);
  std::printf("wall time per pass:                %.1f us\n", perPass * 1e6);
  std::printf("24 simulated hours:                %.2f s wall, %llu passes\n", dayWall,
              (unsigned long long)(after.repaints - before.repaints));
  std::printf("simulated seconds per second:      %.0f (goal: at least 1000)\n", speed);
  std::printf("heap in use before and after:      %llu, %llu bytes\n", (unsigned long long)before.heapUsed,
              (unsigned long long)after.heapUsed);
  std::printf("faults: %llu, leaks: %llu\n", (unsigned long long)after.faults, (unsigned long long)after.leaks);
  fs::remove_all(folder22);
  return after.faults ? 1 : 0;
}

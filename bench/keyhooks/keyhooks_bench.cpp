// Buzzlet resident through 100,000 key events (short presses and releases, 50 ms apart), the
// trace off: how fast the phone runs compared with the clock on the wall. Argument: the mode
// (bench_modes.h).
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/bench_modes.h"
#include "core/phone_core.h"

// Feeds alternating key presses and releases to a phone with the applet loaded, waiting in
// simulated time after each, then divides simulated by wall time to get the speed. The mode is
// applied after the applet starts and before the baselines are read, so neither step counts in the
// results.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  constexpr int kEvents = 100'000;
  constexpr uint64_t kGapMs = 50;

  fs::path folder22 = fs::temp_directory_path() / "keyhooks_bench_folder22";
  fs::create_directories(folder22);
  core::PhoneCore phone(fw::Profile{}, folder22);
  phone.start(BUZZLET_IMAGE);
  // Keep this pointer in a variable: dropping it would destroy the debugger while the phone still
  // has it attached.
  auto debugger = bench::applyMode(phone, argc, argv);

  const uint64_t simStart = phone.now(), callsStart = phone.stats().servicesCalled;
  auto wallStart = std::chrono::steady_clock::now();
  for (int i = 0; i < kEvents; i++) {
    // Even events press and odd ones release, giving 50,000 complete presses.
    phone.keyEvent(int(fw::keys::KEY_DIGITAL_5), i % 2 ? fw::keys::KBD_SHORT_RELEASE : fw::keys::KBD_SHORT_PRESS);
    phone.wait(kGapMs);
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // The clock counts milliseconds; the waits alone add up to 5,000 s.
  double simulated = double(phone.now() - simStart) / 1000.0;
  core::Snapshot end = phone.snapshot();
  uint64_t calls = end.stats.servicesCalled - callsStart;
  bool loaded = false;
  // Looks through every session, since the applet may have ended during the run.
  for (auto& session : end.sessions)
    for (auto& book : session.books) loaded |= book.name == "Buzzlet";

  std::printf("key events:                   %d, %llu ms apart\n", kEvents, (unsigned long long)kGapMs);
  std::printf("wall time:                    %.3f s\n", wall);
  std::printf("simulated time:               %.1f s\n", simulated);
  std::printf("simulated seconds per second: %.0f\n", simulated / wall);
  std::printf("service calls:                %llu\n", (unsigned long long)calls);
  std::printf("service calls per second:     %.0f\n", double(calls) / wall);
  std::printf("faults: %llu, leaks: %llu, Buzzlet loaded: %s\n", (unsigned long long)end.stats.faults,
              (unsigned long long)end.stats.leaks, loaded ? "yes" : "no");
  fs::remove_all(folder22);
  return end.stats.faults ? 1 : 0;
}

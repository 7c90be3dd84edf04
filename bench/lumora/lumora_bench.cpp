// Lumora's menu opened and closed 1,000 times with music playing, the cursor moved each time so
// the list repaints: the guest heap, firmware RAM and texts before and after, and the time taken.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/phone_core.h"

namespace {

// Compares two snapshots of the phone's counters, taken around a loop of menu cycles, to show
// whether memory use returns to where it began. The applet and the music are started before the
// first snapshot, so their own allocations don't count as growth.
constexpr int kCameraKey = 43;

void print(const char* when, const core::CoreStats& m) {
  std::printf("%-8s heap used %7llu bytes, firmware RAM %7llu bytes, texts %llu\n", when,
              (unsigned long long)m.heapUsed, (unsigned long long)m.firmwareRamUsed, (unsigned long long)m.texts);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  constexpr int kCycles = 1000;

  fs::path folder22 = fs::temp_directory_path() / "lumora_bench_folder22";
  fs::create_directories(folder22);
  // Declared outside the block so that it outlives the phone.
  int status = 0;
  {
    // The inner block destroys the phone before its folder is removed below.
    core::PhoneCore phone(fw::Profile{}, folder22);
    phone.start(LUMORA_IMAGE);
    phone.playAudio(u"/music/track.mp3");

    core::CoreStats before = phone.stats();
    auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kCycles; i++) {
      // The same key opens the menu and closes it again, so each cycle must send it twice to end
      // where it began.
      phone.press(kCameraKey);
      phone.press(int(fw::keys::KEY_DOWN));
      phone.press(kCameraKey);
      phone.wait(100);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    core::CoreStats after = phone.stats();

    std::printf("menu opens and closes: %d\n", kCycles);
    print("before", before);
    print("after", after);
    std::printf("wall time:             %.3f s (%.1f us a cycle)\n", wall, wall * 1e6 / kCycles);
    std::printf("service calls:         %llu\n", (unsigned long long)(after.servicesCalled - before.servicesCalled));
    std::printf("faults: %llu, leaks: %llu\n", (unsigned long long)after.faults, (unsigned long long)after.leaks);
    // All three figures must match exactly; a difference is only printed, as the exit status
    // depends on faults alone.
    bool same = before.heapUsed == after.heapUsed && before.firmwareRamUsed == after.firmwareRamUsed &&
                before.texts == after.texts;
    std::printf("memory where it started: %s\n", same ? "yes" : "NO");
    status = after.faults ? 1 : 0;
  }
  fs::remove_all(folder22);
  return status;
}

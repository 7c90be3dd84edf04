// Lumora's menu opened and closed 1,000 times with music playing, the cursor moved each time so
// the list repaints: the guest heap, firmware RAM and texts before and after, and the time taken.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "firmware/apps/builtins.h"
#include "firmware/constants.h"
#include "firmware/phone.h"

namespace {

constexpr int kCameraKey = 43;

struct Memory {
  uint32_t heap, firmwareRam;
  size_t texts;
};

Memory measure(fw::Phone& phone) {
  return {phone.heap().usedBytes(), phone.firmwareRam().usedBytes(), phone.texts().count()};
}

void print(const char* when, const Memory& m) {
  std::printf("%-8s heap used %7u bytes, firmware RAM %7u bytes, texts %zu\n", when, m.heap, m.firmwareRam, m.texts);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  constexpr int kCycles = 1000;

  fs::path folder22 = fs::temp_directory_path() / "lumora_bench_folder22";
  fs::create_directories(folder22);
  int status = 0;
  {
    fw::Phone phone(fw::Profile{}, folder22);
    phone.start(LUMORA_IMAGE);
    phone.apps().media().playAudio(u"/music/track.mp3");

    Memory before = measure(phone);
    uint64_t callsStart = phone.stats().servicesCalled;
    auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kCycles; i++) {
      phone.press(kCameraKey);
      phone.press(int(fw::keys::KEY_DOWN));
      phone.press(kCameraKey);
      phone.wait(100);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    Memory after = measure(phone);

    std::printf("menu opens and closes: %d\n", kCycles);
    print("before", before);
    print("after", after);
    std::printf("wall time:             %.3f s (%.1f us a cycle)\n", wall, wall * 1e6 / kCycles);
    std::printf("service calls:         %llu\n", (unsigned long long)(phone.stats().servicesCalled - callsStart));
    std::printf("faults: %llu, leaks: %llu\n", (unsigned long long)phone.stats().faults,
                (unsigned long long)phone.stats().leaks);
    bool same = before.heap == after.heap && before.firmwareRam == after.firmwareRam && before.texts == after.texts;
    std::printf("memory where it started: %s\n", same ? "yes" : "NO");
    status = phone.stats().faults ? 1 : 0;
  }
  fs::remove_all(folder22);
  return status;
}

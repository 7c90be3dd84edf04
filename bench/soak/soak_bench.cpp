// A day in the life of the phone: all five applets resident for 24 simulated hours (SOAK_HOURS
// sets another length) with random keys, the screensaver coming and going, and the media
// players switched on and off; an applet the keys ended is started again on the hour. Prints the faults, the leaks, the guest heap's peak and the
// resident memory at the start and the end (flat is the goal), every simulated hour.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/phone_core.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kHourMs = 3'600'000;
constexpr const char* kApplets[] = {"Orvane", "Buzzlet", "Noctavo", "Lumora", "Grinzap"};
constexpr int kKeys[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 27, 28, 43};

uint64_t residentKiB() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE)) / 1024;
}

uint64_t peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return uint64_t(usage.ru_maxrss);
}

void report(const char* when, core::PhoneCore& phone) {
  core::CoreStats s = phone.stats();
  std::printf("%-6s %5.1f h  faults %llu  leaks %llu  heap %7llu (peak %7llu)  firmware RAM %7llu  texts %5llu  "
              "level changes kept %7zu  resident %7llu KiB\n",
              when, double(phone.now()) / kHourMs, (unsigned long long)s.faults, (unsigned long long)s.leaks,
              (unsigned long long)s.heapUsed, (unsigned long long)s.heapPeak, (unsigned long long)s.firmwareRamUsed,
              (unsigned long long)s.texts, phone.levelTimeline().changes().size(), (unsigned long long)residentKiB());
  std::fflush(stdout);
}

// Starts each applet that is not loaded (at first, or after the user ended it); answers how many.
int startMissing(core::PhoneCore& phone) {
  core::Snapshot snapshot = phone.snapshot();
  int started = 0;
  for (const char* applet : kApplets) {
    bool loaded = false;
    for (auto& module : snapshot.modules) loaded |= module.name == applet;
    if (loaded) continue;
    if (auto refused = phone.start(std::string(APPLET_DIR) + "/" + applet + ".elf"))
      std::printf("%s refused: %s\n", applet, refused->c_str());
    started++;
  }
  return started;
}

// One random thing a person does with the phone, then the time until the next.
void act(core::PhoneCore& phone, std::mt19937& random) {
  int what = int(random() % 100);
  if (what < 70) {
    phone.press(kKeys[random() % std::size(kKeys)]);
  } else if (what < 78) {
    phone.hold(kKeys[random() % std::size(kKeys)], 200 + random() % 2000);
  } else if (what < 82) {
    phone.power(false);  // the power menu, closed again by the next keys
    phone.press(int(fw::keys::KEY_BACK));
  } else if (what < 86) {
    phone.screensaver();
  } else if (what < 89) {
    phone.standby();
  } else if (what < 92) {
    random() % 2 ? phone.playAudio(u"/music/track" + std::u16string(1, u'0' + char16_t(random() % 10)) + u".mp3")
                 : phone.stopAudio();
  } else if (what < 95) {
    random() % 2 ? phone.radioOn(uint16_t(875 + random() % 205)) : phone.radioOff();
  } else if (what < 97) {
    random() % 2 ? phone.startVideo() : phone.stopVideo();
  } else {
    phone.setKeyLock(random() % 4 == 0);
  }
}

}  // namespace

int main() {
  const char* hoursText = std::getenv("SOAK_HOURS");
  const double hours = hoursText ? std::atof(hoursText) : 24.0;
  fs::path folder22 = fs::temp_directory_path() / ("soak_bench_folder22_" + std::to_string(getpid()));
  fs::create_directories(folder22);
  fs::copy(FOLDER22_EXAMPLES, folder22, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  int status = 0;
  {
    core::PhoneCore phone(fw::Profile{}, folder22);
    startMissing(phone);
    int restarts = 0;
    std::mt19937 random(20261221);
    auto wallStart = std::chrono::steady_clock::now();
    report("start", phone);
    const uint64_t end = uint64_t(hours * kHourMs);
    uint64_t nextReport = kHourMs;
    while (phone.now() < end) {
      act(phone, random);
      phone.wait(500 + random() % 60'000);  // half a second to a minute between things
      if (phone.now() >= nextReport) {
        report("", phone);
        restarts += startMissing(phone);
        nextReport += kHourMs;
      }
    }
    report("end", phone);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    core::Snapshot snapshot = phone.snapshot();
    std::printf("wall time %.1f s for %.1f simulated hours; applets started again %d times; loaded at the end %zu; "
                "peak resident %llu KiB\n",
                wall, hours, restarts, snapshot.modules.size(), (unsigned long long)peakResidentKiB());
    for (const std::string& line : snapshot.faultLog) std::printf("fault: %s\n", line.c_str());
    status = snapshot.stats.faults ? 1 : 0;
  }
  fs::remove_all(folder22);
  return status;
}

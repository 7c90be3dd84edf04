// The timeline's cost: the running phone's speed with the timeline off, on without keyframes
// (each changed frame noted for stepping back) and on with its keyframes, side by side in one
// run; then how long the page waits for a move back (a seek 30 s back, a step back a frame, back
// to live) after 1, 5, 15 and 60 minutes of phone time, without keyframes and with them. The phone is the busiest resident set (Noctavo on the screensaver,
// Buzzlet, Lumora's effects with a player) driven as serve drives it: the clock in 20 ms steps,
// a publish after each, every 10 s a key and the screensaver again.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "phonesim/serve/timeline.h"

namespace {

namespace fs = std::filesystem;
using phonesim::serve::EventHub;
using phonesim::serve::PhoneSession;
using phonesim::serve::Timeline;

constexpr uint64_t kStepMs = 20, kKeyEveryMs = 10000;
constexpr uint64_t kRoundMs = 2 * 60 * 1000;  // phone time a round of the speed comparison runs
constexpr int kRounds = 5;

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A folder 22 of its own, with the example files.
struct Folder : phonesim::ScratchFolder {
  Folder() { fs::copy(EXAMPLE_FOLDER22, path, fs::copy_options::recursive); }
};

std::unique_ptr<PhoneSession> busiest(const fs::path& folder) {
  phonesim::RunOptions options;
  options.folder22 = folder;
  options.applets = APPLET_DIR;
  auto session = std::make_unique<PhoneSession>(options, 1.0);
  session->setPaused(true);
  session->command("clock 2026-12-20 09:05:09\nstart Buzzlet\nstart Lumora\naudio play \"/music/Nightfall - Low Tide.mp3\"\n"
                   "press CAMERA\npress ENTER\npress CAMERA\nstart Noctavo\nscreensaver")
      .get();
  return session;
}

// Runs ms of phone time as serve would; with a timeline, it notes the frames.
void drive(PhoneSession& session, Timeline* timeline, uint64_t ms) {
  EventHub nobody;
  for (uint64_t t = 0; t < ms; t += kStepMs) {
    if (session.phone().now() % kKeyEveryMs < kStepMs) {
      session.key("5", "press");
      session.command("screensaver").get();
    }
    session.step(kStepMs);
    session.publish(nobody);
    if (timeline) timeline->noteFrame(session);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Fn>
double millis(Fn fn) {
  auto began = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

// A timeline that takes no keyframes: each moment is replayed from the session's start.
Timeline::Keyframes none() {
  Timeline::Keyframes policy;
  policy.everyMs = UINT64_MAX / 2;
  return policy;
}

void movesBack(const char* title, Timeline::Keyframes policy) {
  std::printf("\nmoves back %s, after phone time of\n  %-8s %14s %14s %14s %12s\n", title, "", "seek -30 s",
              "step back", "back to live", "keyframes");
  Folder folder;
  std::unique_ptr<PhoneSession> shown = busiest(folder.path);
  Timeline timeline(policy);
  uint64_t driven = 0;
  for (uint64_t minutes : {1, 5, 15, 60}) {
    drive(*shown, &timeline, minutes * 60000 - driven);
    driven = minutes * 60000;
    uint64_t now = shown->phone().now();
    double seek = 0, back = 0, live = 0;
    try {
      seek = millis([&] { timeline.seek(shown, now - 30000); });
      back = millis([&] { timeline.stepBack(shown); });
      live = millis([&] { timeline.goLive(shown); });
    } catch (const phonesim::serve::RequestError& e) {
      std::printf("  %2llu min   refused: %s\n", (unsigned long long)minutes, e.what());
      std::exit(1);
    }
    auto json = timeline.json(*shown);
    std::printf("  %2llu min   %11.1f ms %11.1f ms %11.3f ms %5d, %3.0f MB\n", (unsigned long long)minutes, seek, back, live,
                json["keyframes"].get<int>(), json["keyframeBytes"].get<double>() / 1e6);
  }
}

}  // namespace

int main() {
  std::printf("the running phone, %d rounds of %llu s of phone time each, the three in turn\n", kRounds,
              (unsigned long long)(kRoundMs / 1000));
  std::vector<double> speeds[3];
  for (int round = 0; round < kRounds; round++) {
    for (int mode = 0; mode < 3; mode++) {
      Folder folder;
      auto session = busiest(folder.path);
      Timeline timeline = mode == 1 ? Timeline(none()) : Timeline();
      double began = cpuSeconds();
      drive(*session, mode ? &timeline : nullptr, kRoundMs);
      speeds[mode].push_back(double(kRoundMs) / 1000 / (cpuSeconds() - began));
    }
  }
  std::printf("  %-13s %10s %14s %14s\n", "", "off", "no keyframes", "keyframes");
  std::printf("  %-13s %9.0fx %13.0fx %13.0fx   (simulated s per CPU s, median; keyframes/off %.3f)\n", "speed",
              median(speeds[0]), median(speeds[1]), median(speeds[2]), median(speeds[2]) / median(speeds[0]));
  std::fflush(stdout);
  movesBack("without keyframes", none());
  movesBack("with keyframes", Timeline::Keyframes{});
  return 0;
}

// Saving and restoring the phone with the busiest resident set: all five applets loaded, Lumora's
// effects and a track playing, a Grinzap round under way and Noctavo painting the screensaver.
// The saved state's size (and which parts take it), and the median time of a save,
// of a load into a fresh phone (its construction not counted) and of a load into the phone that
// made it. Then the same as a saved state file (the envelope: profile, folder 22's files, the
// checksum): PhoneCore::saveState and restoreState, as `snapshot` and `restore` run them.
//
//   snapshot_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/phone.h"
#include "phonesim/run/runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string busiestSet() {
  std::string text;
  for (const char* name : {"Noctavo.ini", "Towerlog.ini", "cp1251.bin", "grinzap/grinzap.ini", "grinzap/cell0.png",
                           "grinzap/cell1.png", "grinzap/cell2.png", "grinzap/cell3.png", "grinzap/cell4.png",
                           "grinzap/cell5.png", "grinzap/cell6.png"})
    text += std::string("copy ") + EXAMPLE_FOLDER22 + "/" + name + " " + name + "\n";
  return text +
         "clock 2026-12-20 09:05:09\n"
         "start Orvane\nstart Buzzlet\nstart Lumora\n"
         "audio play \"/music/Nightfall - Low Tide.mp3\"\n"
         "press CAMERA\npress ENTER\npress CAMERA\n"
         "start Grinzap\npress *\nwait 2s\n"
         "start Noctavo\nscreensaver\nwait 20s\n";
}

// The size of each part that holds no other, largest first: where a saved phone's bytes go.
void partSizes(const std::vector<uint8_t>& bytes, size_t at, size_t end, std::vector<std::pair<size_t, std::string>>& out) {
  while (at + 12 <= end) {
    std::string tag(reinterpret_cast<const char*>(&bytes[at]), 4);
    while (tag.back() == ' ') tag.pop_back();
    uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= uint64_t(bytes[at + 4 + size_t(i)]) << (8 * i);
    if (tag == "phon" || tag == "mach" || tag == "firm" || tag == "scrs" || tag == "apps") partSizes(bytes, at + 12, at + 12 + length, out);
    else out.push_back({size_t(length) + 12, tag});
    at += 12 + length;
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  const fs::path folder = fs::temp_directory_path() / ("snapshot-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  phonesim::RunOptions options;
  options.folder22 = folder;
  options.applets = APPLET_DIR;
  phonesim::Runner runner(options);
  runner.prepareText(busiestSet(), "busiest.scn");
  runner.run();
  if (!runner.failures().empty()) {
    std::fprintf(stderr, "the busiest set did not start: %s\n", runner.failures().front().c_str());
    return 1;
  }
  fw::Phone& phone = runner.phone().firmware();
  std::printf("modules loaded:               %zu\n", phone.modules().alive().size());

  std::vector<uint8_t> bytes;
  std::vector<double> saves, freshLoads, ownLoads;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    fw::StateWriter out;
    phone.save(out);
    saves.push_back(msSince(start));
    bytes = out.take();

    fw::Phone fresh(phone.profile(), folder);
    start = Clock::now();
    fw::StateReader in(bytes);
    fresh.load(in);
    freshLoads.push_back(msSince(start));

    start = Clock::now();
    fw::StateReader again(bytes);
    phone.load(again);
    ownLoads.push_back(msSince(start));
  }
  std::vector<std::pair<size_t, std::string>> parts;
  partSizes(bytes, 0, bytes.size(), parts);
  std::sort(parts.rbegin(), parts.rend());
  std::printf("saved state:                  %.1f KiB; largest parts:", double(bytes.size()) / 1024);
  for (size_t i = 0; i < std::min<size_t>(5, parts.size()); ++i)
    std::printf(" %s %.1f KiB%s", parts[i].second.c_str(), double(parts[i].first) / 1024, i < 4 ? "," : "\n");
  std::printf("save:                         %.2f ms (median of %d)\n", median(saves), runs);
  std::printf("load into a fresh phone:      %.2f ms\n", median(freshLoads));
  std::printf("load into the phone itself:   %.2f ms\n", median(ownLoads));

  core::PhoneCore& core = runner.phone();
  std::vector<uint8_t> file;
  std::vector<double> fileSaves, fileRestores;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    file = core.saveState();
    fileSaves.push_back(msSince(start));
    start = Clock::now();
    if (auto why = core.restoreState(file)) {
      std::fprintf(stderr, "the state was refused: %s\n", why->c_str());
      return 1;
    }
    fileRestores.push_back(msSince(start));
  }
  std::printf("saved state file:             %.1f KiB\n", double(file.size()) / 1024);
  std::printf("saveState:                    %.2f ms\n", median(fileSaves));
  std::printf("restoreState:                 %.2f ms\n", median(fileRestores));
  fs::remove_all(folder);
  return 0;
}

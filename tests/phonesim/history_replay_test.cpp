// Every input a scenario gives the phone is in its history: each tour and scenario, replayed
// from its history into a fresh phone, ends where the phone itself ended, to the instruction,
// with the same guest heap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/history.h"
#include "core/replica.h"
#include "emulator/memory_map.h"  // where the guest heap lies
#include "phonesim/run/runner.h"

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parameter is a scenario's path relative to SOURCE_DIR.
class HistoryReplayTest : public testing::TestWithParam<const char*> {};

TEST_P(HistoryReplayTest, AReplayEndsWhereThePhoneEnded) {
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path folder = fs::temp_directory_path() / ("history-replay-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  {
    // The inner block ends the runner and the replica before the folder they work on is removed.
    phonesim::RunOptions options;
    options.folder22 = folder;
    options.applets = APPLET_DIR;
    // The history is begun as soon as the phone is created, before the scenario is prepared, so
    // that the inputs to come are recorded from the start.
    options.phoneCreated = [](core::PhoneCore& phone) { phone.beginHistory(); };
    phonesim::Runner runner(options);
    fs::path scenario = fs::path(SOURCE_DIR) / GetParam();
    runner.prepareText(textOf(scenario), scenario.string());
    runner.run();
    core::PhoneCore& phone = runner.phone();
    ASSERT_TRUE(phone.history());

    core::Replica replica(*phone.history());
    // UINT64_MAX sets no practical stopping point, so the replay runs to the end of the history,
    // which end->ended confirms.
    auto end = replica.runTo(UINT64_MAX, {}, false, {});
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->ended);
    EXPECT_EQ(end->count, phone.instructionsExecuted());
    // The heap is compared in pieces of 64 KiB. A piece that cannot be read in the phone must be
    // missing in the replica too, and a difference is reported by the address of its piece.
    constexpr uint32_t kWindow = 0x10000;
    for (uint32_t at = emu::map::kHeapBase; at < emu::map::kHeapBase + emu::map::kHeapSize; at += kWindow) {
      std::vector<uint8_t> live(kWindow);
      bool mapped = phone.readMemory(at, live);
      auto replayed = replica.memory(at, kWindow);
      ASSERT_EQ(mapped, replayed.has_value()) << std::hex << at;
      if (mapped) {
        ASSERT_EQ(live, *replayed) << "heap differs at 0x" << std::hex << at;
      }
    }
  }
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Tours, HistoryReplayTest,
                         testing::Values("examples/scenarios/tour.scn", "examples/scenarios/grinzap.scn",
                                         "examples/scenarios/lumora.scn", "examples/scenarios/noctavo.scn",
                                         "tests/scenarios/file_and_box_checks.scn", "tests/scenarios/phone_profile.scn",
                                         "tests/scenarios/crash_report.scn", "tests/scenarios/buzzlet.scn",
                                         "tests/scenarios/orvane.scn", "tests/scenarios/shown_text.scn"));

}  // namespace

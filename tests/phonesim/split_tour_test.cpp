// Every tour split at many points: after a step the phone is saved, a fresh phone of the same
// profile and folder 22 is loaded with the bytes, and the run goes on with it. The trace records
// and the frames from then on must be those of the uninterrupted run, and the restored phone
// saves to the very same bytes it was loaded from.
#include "firmware/phone.h"
#include "phonesim/run/runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace phonesim {
namespace {

namespace fs = std::filesystem;

struct StepSeen {
  std::vector<std::string> trace;  // the records made by the step, as JSON lines
  std::vector<uint32_t> frame;     // the display after it, as a person sees it
};

struct Played {
  std::vector<StepSeen> steps;
  std::vector<std::string> failures;
  std::string stopped;      // the error that ended the run, if one did
  std::string roundTrip;    // the first split whose restored phone saved other bytes
  size_t splits = 0;
};

// The phone alone, or as a saved state file (with the profile and folder 22's files).
std::vector<uint8_t> saved(core::PhoneCore& phone, bool file) {
  if (file) return phone.saveState();
  fw::StateWriter out;
  phone.firmware().save(out);
  return out.take();
}

void restore(core::PhoneCore& phone, const std::vector<uint8_t>& bytes, bool file) {
  if (file) {
    if (auto why = phone.restoreState(bytes)) throw std::runtime_error(*why);
    return;
  }
  fw::StateReader in(bytes);
  phone.firmware().load(in);
}

// Plays a scenario in a folder 22 of its own (tests run side by side); with every > 0, the phone
// is replaced by a restored copy after every that many steps, saved as the phone alone or as a
// whole saved state file. The copy is made in a fresh phone
// and, every other time, in the phone replaced the time before: one that has run for a while and
// holds state of its own, which the load must replace whole.
Played play(const fs::path& scenario, size_t every, bool file) {
  const fs::path folder = fs::path(testing::TempDir()) /
                          ("split-" + std::to_string(::getpid()) + "-" + scenario.stem().string() + "-" + std::to_string(every));
  fs::remove_all(folder);
  fs::create_directories(folder);
  Played played;
  StepSeen pending;
  // Once for each phone made: a subscription outlives a load.
  auto record = [&](core::PhoneCore& phone) {
    phone.subscribeLines(fw::kAllTraceKinds, [&](const fw::TraceLine& line) { pending.trace.emplace_back(line.text); });
  };
  RunOptions options;
  options.folder22 = folder;
  options.applets = APPLET_DIR;
  options.phoneCreated = record;
  size_t step = 0;
  std::unique_ptr<core::PhoneCore> used;
  options.afterStep = [&](Runner& runner) {
    ++step;
    if (runner.phoneStarted()) pending.frame = runner.phone().shown().argb;
    played.steps.push_back(std::move(pending));
    pending = {};
    if (every == 0 || !runner.phoneStarted() || step % every != 0) return true;
    core::PhoneCore& phone = runner.phone();
    const std::vector<uint8_t> bytes = saved(phone, file);
    const bool fresh = played.splits % 2 == 0 || !used;
    std::unique_ptr<core::PhoneCore> next =
        fresh ? std::make_unique<core::PhoneCore>(phone.profile(), phone.folder22()) : std::move(used);
    if (fresh) record(*next);
    restore(*next, bytes, file);
    if (played.roundTrip.empty() && saved(*next, file) != bytes) played.roundTrip = "after step " + std::to_string(step);
    used = runner.replacePhone(std::move(next));
    ++played.splits;
    return true;
  };
  Runner runner(options);
  std::ifstream source(scenario, std::ios::binary);
  std::stringstream text;
  text << source.rdbuf();
  try {
    runner.prepareText(text.str(), scenario.string());
    runner.run();
  } catch (const std::exception& e) {
    played.stopped = e.what();
  }
  played.failures = runner.failures();
  fs::remove_all(folder);
  return played;
}

std::vector<fs::path> tours() {
  std::vector<fs::path> found;
  for (const char* folder : {"examples/scenarios", "tests/scenarios", "tests/phonesim", "tests/debugging"})
    for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / folder))
      if (entry.path().extension() == ".scn") found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

struct Split {
  size_t every;
  emu::Engine engine;
  bool file;  // through saved state files, as `snapshot` and `restore` write and read them
  friend void PrintTo(const Split& split, std::ostream* out) {
    *out << "every " << split.every << (split.engine == emu::Engine::Unicorn ? " on the reference engine" : "")
         << (split.file ? " through files" : "");
  }
};

class SplitTour : public testing::TestWithParam<Split> {};

TEST_P(SplitTour, GoesOnAsTheUninterruptedRun) {
  const auto [every, engine, file] = GetParam();
  struct EngineFor {
    emu::Engine before = emu::defaultEngine();
    explicit EngineFor(emu::Engine engine) { emu::setDefaultEngine(engine); }
    ~EngineFor() { emu::setDefaultEngine(before); }
  } engineForTheTest(engine);
  size_t splits = 0;
  for (const fs::path& tour : tours()) {
    SCOPED_TRACE(tour.filename().string());
    const Played whole = play(tour, 0, false);
    const Played split = play(tour, every, file);
    splits += split.splits;
    EXPECT_EQ(split.roundTrip, "");
    EXPECT_EQ(split.stopped, whole.stopped);
    EXPECT_EQ(split.failures, whole.failures);
    ASSERT_EQ(split.steps.size(), whole.steps.size());
    for (size_t i = 0; i < whole.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      ASSERT_EQ(split.steps[i].trace, whole.steps[i].trace);
      ASSERT_TRUE(split.steps[i].frame == whole.steps[i].frame) << "the frames differ";
    }
  }
  EXPECT_GT(splits, 40u);  // the tours were split for real
}

// After every step, and at strides that let a restored phone run a while before the next split;
// on the JIT and on the reference engine; the phone alone and the whole saved state file.
INSTANTIATE_TEST_SUITE_P(Every, SplitTour,
                         testing::Values(Split{1, emu::Engine::Dynarmic, false}, Split{5, emu::Engine::Dynarmic, false},
                                         Split{3, emu::Engine::Unicorn, false}, Split{4, emu::Engine::Dynarmic, true}));

}  // namespace
}  // namespace phonesim

// The phone's history and replicas of its past: a replica held at an instruction count is the
// phone as it was there, whatever changed on the host since, and it leaves the host as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "core/history.h"
#include "core/phone_core.h"
#include "core/replica.h"

namespace {

namespace fs = std::filesystem;

// Holds the live phone every `every` instructions and notes what it held there.
struct Sampler final : emu::Debugger {
  struct Sample {
    uint64_t count;
    std::array<uint32_t, 17> regs;
    uint32_t stackWord;  // the word just below sp
  };
  core::PhoneCore& phone;
  uint64_t every;
  std::vector<Sample> samples;
  Sampler(core::PhoneCore& p, uint64_t n) : phone(p), every(n) {}
  emu::Resume stopped(const emu::Stop& stop) override {
    if (stop.reason != emu::Stop::Step) return emu::Resume::Continue;
    Sample sample{phone.instructionsExecuted(), {}, 0};
    for (unsigned i = 0; i < 17; ++i) sample.regs[i] = phone.reg(i);
    uint8_t word[4] = {};
    EXPECT_TRUE(phone.readMemory(sample.regs[13] - 4, word));
    sample.stackWord = word[0] | word[1] << 8 | word[2] << 16 | uint32_t(word[3]) << 24;
    samples.push_back(sample);
    phone.stopAtCount(sample.count + every);
    return emu::Resume::Continue;
  }
  bool interruptPending() override { return false; }
};

class HistoryTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("history-test-" + std::to_string(::getpid()));
    fs::create_directories(folder / "applets");
    image = folder / "applets" / "Buzzlet.elf";
    fs::copy_file(fs::path(APPLET_DIR) / "Buzzlet.elf", image);
    fs::create_directories(folder / "f22");
    phone = std::make_unique<core::PhoneCore>(fw::Profile{}, folder / "f22");
    phone->beginHistory();
  }
  void TearDown() override {
    phone.reset();
    fs::remove_all(folder);
  }
  // The phone made afresh with a history that keeps keyframes by rule, then played.
  std::vector<Sampler::Sample> playWith(const core::KeyframeRule& rule) {
    phone = std::make_unique<core::PhoneCore>(fw::Profile{}, folder / "f22");
    phone->beginHistory(rule);
    return play();
  }
  std::vector<Sampler::Sample> play() {
    Sampler sampler(*phone, 37);
    phone->attachDebugger(&sampler);
    phone->stopAtCount(20);
    EXPECT_EQ(phone->start(image.string()), std::nullopt);
    for (int key : {5, 6, 7}) {
      phone->press(key);
      phone->wait(300);
    }
    phone->hold(8, 900);  // an input made of others
    phone->press(9);
    phone->about("Buzzlet");
    phone->wait(1000);
    phone->attachDebugger(nullptr);
    return sampler.samples;
  }

  fs::path folder, image;
  std::unique_ptr<core::PhoneCore> phone;
};

void expectAt(core::Replica& replica, const Sampler::Sample& sample) {
  auto reached = replica.runTo(sample.count, {}, false, {});
  ASSERT_TRUE(reached);
  EXPECT_FALSE(reached->ended);
  EXPECT_EQ(reached->count, sample.count);
  auto regs = replica.registers();
  ASSERT_TRUE(regs);
  EXPECT_EQ(*regs, sample.regs) << "at " << sample.count;
  auto word = replica.memory(sample.regs[13] - 4, 4);
  ASSERT_TRUE(word);
  EXPECT_EQ((*word)[0] | (*word)[1] << 8 | (*word)[2] << 16 | uint32_t((*word)[3]) << 24, sample.stackWord);
}

TEST_F(HistoryTest, AReplicaIsThePhoneAsItWasAtEachCount) {
  auto samples = play();
  ASSERT_GT(samples.size(), 5u);
  core::Replica forward(*phone->history());
  for (auto& sample : samples) expectAt(forward, sample);  // one replica, on and on
  core::Replica back(*phone->history());
  expectAt(back, samples[samples.size() / 2]);
  // Past the last input it is where the phone is now.
  auto end = forward.runTo(UINT64_MAX, {}, false, {});
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->ended);
  EXPECT_EQ(end->count, phone->instructionsExecuted());
}

// Keyframes every 250 ms of phone time, whatever saving costs.
const core::KeyframeRule kOften{true, 250, 0, SIZE_MAX};

// A replica to a count starts at the newest keyframe at or before it (all the way before the
// first: at the start) and is the phone as it was there.
TEST_F(HistoryTest, AReplicaFromAKeyframeIsThePhoneAtEachCount) {
  auto samples = playWith(kOften);
  const core::History& history = *phone->history();
  ASSERT_GE(history.keyframes().size(), 3u);
  size_t fromKeyframes = 0;
  for (size_t i = 0; i < samples.size(); i += samples.size() / 12) {
    const Sampler::Sample& sample = samples[i];
    core::Replica replica(history, sample.count);
    uint64_t from = replica.count();
    EXPECT_LE(from, sample.count);
    for (const core::StartPoint& keyframe : history.keyframes())
      EXPECT_TRUE(keyframe.instructions <= from || keyframe.instructions > sample.count) << "at " << sample.count;
    if (from != history.start().instructions) ++fromKeyframes;
    expectAt(replica, sample);
  }
  EXPECT_GE(fromKeyframes, 6u);
  core::Replica last(history, UINT64_MAX);
  EXPECT_EQ(last.count(), history.keyframes().back().instructions);
  auto end = last.runTo(UINT64_MAX, {}, false, {});
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->ended);
  EXPECT_EQ(end->count, phone->instructionsExecuted());
}

// Within its budget the history keeps the newest keyframes; a replica before the oldest kept
// starts at the start.
TEST_F(HistoryTest, KeyframesStayWithinTheirBudget) {
  size_t one;
  {
    core::PhoneCore probe(fw::Profile{}, folder / "f22");
    ASSERT_EQ(probe.start(image.string()), std::nullopt);
    one = probe.saveState().size();
  }
  core::KeyframeRule tight = kOften;
  tight.budget = one * 5 / 2;
  auto samples = playWith(tight);
  const core::History& history = *phone->history();
  ASSERT_FALSE(history.keyframes().empty());
  size_t bytes = 0;
  for (const core::StartPoint& keyframe : history.keyframes()) bytes += keyframe.state.size();
  EXPECT_EQ(history.keyframeBytes(), bytes);
  EXPECT_LE(bytes, tight.budget);
  EXPECT_GT(history.keyframes().front().instructions, samples[samples.size() / 2].count);  // the newest kept
  core::Replica early(history, samples[1].count);
  EXPECT_EQ(early.count(), history.start().instructions);
  expectAt(early, samples[1]);
}

TEST_F(HistoryTest, BreakpointsOnTheWayAreNotedOrStoppedAt) {
  auto samples = play();
  ASSERT_GT(samples.size(), 3u);
  uint32_t pc = samples[2].regs[15];
  core::Breaks breaks;
  breaks.breakpoints.push_back(pc);
  core::Replica scan(*phone->history());
  auto noted = scan.runTo(samples.back().count, breaks, false, {});
  ASSERT_TRUE(noted);
  EXPECT_EQ(noted->count, samples.back().count);
  ASSERT_FALSE(noted->hits.empty());
  EXPECT_TRUE(std::any_of(noted->hits.begin(), noted->hits.end(), [&](const core::Hit& h) { return h.count == samples[2].count; }));
  core::Replica stop(*phone->history());
  auto first = stop.runTo(samples.back().count, breaks, true, {});
  ASSERT_TRUE(first);
  ASSERT_EQ(first->hits.size(), 1u);
  EXPECT_EQ(first->count, noted->hits.front().count);
  EXPECT_EQ((*stop.registers())[15], pc);
}

// A saved state restored is where the history starts: a replica begins there, at its
// instruction count, whether it came before the first input or later.
TEST_F(HistoryTest, AStateRestoredFirstIsTheHistorysStart) {
  ASSERT_EQ(phone->start(image.string()), std::nullopt);
  phone->press(5);
  phone->wait(300);
  std::vector<uint8_t> state = phone->saveState();
  uint64_t savedAt = phone->instructionsExecuted();
  fs::remove(image);  // the state holds the image: the replica needs no file

  phone = std::make_unique<core::PhoneCore>(fw::Profile{}, folder / "f22");
  phone->beginHistory();
  ASSERT_EQ(phone->restoreState(state), std::nullopt);
  EXPECT_EQ(phone->history()->start().instructions, savedAt);
  Sampler sampler(*phone, 11);
  phone->attachDebugger(&sampler);
  phone->stopAtCount(savedAt + 10);
  phone->press(6);
  phone->wait(300);
  phone->attachDebugger(nullptr);
  ASSERT_GT(sampler.samples.size(), 2u);
  core::Replica replica(*phone->history());
  EXPECT_EQ(replica.count(), savedAt);
  for (auto& sample : sampler.samples) expectAt(replica, sample);

  // Restored again later, the history starts again there.
  ASSERT_EQ(phone->restoreState(state), std::nullopt);
  EXPECT_EQ(phone->history()->start().instructions, savedAt);
  EXPECT_EQ(phone->history()->start().input, phone->history()->inputs().size());
  core::Replica again(*phone->history());
  EXPECT_EQ(again.count(), savedAt);
  auto end = again.runTo(UINT64_MAX, {}, false, {});
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->ended);
  EXPECT_EQ(end->count, phone->instructionsExecuted());
}

// A rebuilt image and folder-22 changes made later do not change the past, and a replay writes
// nothing into the phone's own folder 22.
TEST_F(HistoryTest, TheHostChangesNeitherThePastNorIsChangedByIt) {
  std::ofstream(folder / "f22" / "before.txt") << "at the start";
  phone = std::make_unique<core::PhoneCore>(fw::Profile{}, folder / "f22");
  phone->beginHistory();
  auto samples = play();
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(phone->writeFile("made.txt", "later"), "");
  phone->removeFile("before.txt");
  phone->wait(10);
  std::ofstream(image, std::ios::trunc) << "not an image any more";
  std::ofstream(folder / "f22" / "made.txt", std::ios::trunc) << "by hand";
  std::ofstream(folder / "f22" / "before.txt") << "by hand";
  core::Replica replica(*phone->history());
  expectAt(replica, samples.back());
  ASSERT_TRUE(replica.runTo(UINT64_MAX, {}, false, {})->ended);
  for (const char* name : {"made.txt", "before.txt"}) {
    std::ifstream in(folder / "f22" / name);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "by hand") << name;
  }
}

TEST_F(HistoryTest, BeginsOnlyAtBoot) {
  core::PhoneCore used(fw::Profile{}, folder / "f22");
  used.wait(1);
  EXPECT_THROW(used.beginHistory(), std::logic_error);
}

}  // namespace

// The phone's history: every input into a PhoneCore since its boot, with the virtual time and
// the guest instruction count at which it began, and the start point a replay begins from. A
// replay (core/replica.h) makes a fresh phone there and feeds it the same inputs: the phone runs
// in virtual time, so it runs the same guest instructions in the same order.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/profile.h"

namespace emu {
enum class Engine;
}

namespace core {

class PhoneCore;

// Where a replay begins: the phone made there, then the inputs from `input` on. The history's
// start (the phone's boot, or a saved state restored before the first input) or a keyframe: a
// saved state the live phone took between two inputs, which holds the module images and the
// files of folder 22 itself.
struct StartPoint {
  fw::Profile profile;
  emu::Engine engine;
  std::filesystem::path folder22;
  uint64_t instructions = 0;  // the guest instruction count there
  size_t input = 0;           // the first recorded input a replay from here makes
  std::vector<uint8_t> state;  // a saved state the phone is restored to there; empty: the boot
};

// When the live phone keeps a keyframe: once an outermost input ends, when phone time and guest
// instructions have gone on since the last one, and the host time since then is at least
// costTimes the time the last save took (keyframes then take at most 1/costTimes of the running
// phone's time; 0: no such bound). The oldest are dropped to stay within budget bytes; the
// history's start is always kept.
struct KeyframeRule {
  bool on = true;
  uint64_t everyMs = 1000;
  unsigned costTimes = 20;
  size_t budget = size_t(256) << 20;
};

struct RecordedInput {
  uint64_t time;          // virtual ms at which it began
  uint64_t instructions;  // guest instructions run before it
  // Made while the guest was held inside another input (a debugger's register or memory write):
  // a replay makes it when its guest reaches this instruction count, not after the input before.
  bool during;
  std::function<void(PhoneCore&)> replay;
};

class History {
 public:
  // Begins at a phone's boot: keeps a copy of its folder 22 in a folder of the history's own,
  // which goes with the history. Throws std::runtime_error when the copy cannot be made.
  History(const fw::Profile& profile, const std::filesystem::path& folder22);
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  void record(RecordedInput input);
  // The phone was restored to a saved state: the history starts there (what came before no
  // longer leads to it), its keyframes with it.
  void startFrom(std::vector<uint8_t> state, uint64_t instructions);
  // An outermost input of the live phone has ended: keeps a keyframe there when the rule says so.
  void betweenInputs(PhoneCore& phone);
  void setKeyframes(const KeyframeRule& rule) { rule_ = rule; }
  // The instruction count at the end of one of the firmware's own inputs (each key event, each
  // timer or scheduled call of a wait): where a replay may let its guest run free up to.
  void noteInputEnd(uint64_t instructions);
  // A copy of the module image at path as it is now, for a replay to start from: a hot reload or
  // a rebuilt file changes nothing in the past. The path itself when it cannot be read (the
  // start then fails in the replay as it did in the phone).
  std::string keepImage(const std::string& path);

  const StartPoint& start() const { return start_; }
  // Where a replay to the instruction count `count` begins: the newest keyframe at or before it,
  // else the start.
  const StartPoint& startFor(uint64_t count) const;
  const std::deque<StartPoint>& keyframes() const { return keyframes_; }  // oldest first
  size_t keyframeBytes() const { return keyframeBytes_; }
  // False on the reference engine, which counts again the instruction it stops at when it goes
  // on: its counts do not repeat from run to run, so no place in the past can be found again.
  bool countsExact() const;
  const std::vector<RecordedInput>& inputs() const { return inputs_; }
  const std::vector<uint64_t>& inputEnds() const { return inputEnds_; }  // rising
  // A fresh phone at a start point, on a copy of its folder 22 made in folder (which must not
  // exist yet).
  std::unique_ptr<PhoneCore> makePhone(const StartPoint& at, const std::filesystem::path& folder) const;

 private:
  std::filesystem::path own_;  // the history's folder: folder 22 at the start, the images kept
  StartPoint start_;
  std::vector<RecordedInput> inputs_;
  std::vector<uint64_t> inputEnds_;
  int imagesKept_ = 0;
  KeyframeRule rule_;
  std::deque<StartPoint> keyframes_;
  size_t keyframeBytes_ = 0;
  uint64_t lastKeyframeTime_ = 0;                    // phone ms
  std::chrono::steady_clock::time_point lastSaved_;  // when the last save ended
  std::chrono::steady_clock::duration saveTook_{};
};

// A new folder under the system's temporary folder, named after what it holds.
std::filesystem::path freshTempFolder(const std::string& what);

}  // namespace core

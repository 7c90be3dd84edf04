/*
 * Keeps what a replay needs to bring a phone back to an earlier instruction count. PhoneCore calls
 * record as an input begins and betweenInputs once the outermost one has ended, where a saved
 * state may be added to the keyframes. A replay asks startFor for the nearest start point and
 * gives it to makePhone, then goes on from that point's index into the recorded inputs. The folder
 * copy and the kept images live under own_, which the destructor removes.
 */
#include "core/history.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "core/phone_core.h"
#include "emulator/cpu.h"

namespace core {
namespace fs = std::filesystem;

fs::path freshTempFolder(const std::string& what) {
  std::random_device seed;
  for (;;) {
    fs::path path = fs::temp_directory_path() / ("phonesim-" + what + "-" + std::to_string(seed()));
    std::error_code error;
    // A name already taken gives false without an error, and the loop draws another number; a real
    // error throws.
    if (fs::create_directory(path, error)) return path;
    if (error) throw std::runtime_error("cannot make a folder for the " + what + ": " + error.message());
  }
}

History::History(const fw::Profile& profile, const fs::path& folder22)
    : own_(freshTempFolder("history")), start_{profile, emu::defaultEngine(), own_ / "folder22"} {
  std::error_code error;
  fs::copy(folder22, start_.folder22, fs::copy_options::recursive, error);
  if (error) {
    fs::remove_all(own_, error);
    throw std::runtime_error("cannot keep a copy of folder 22 for the history: " + error.message());
  }
}

History::~History() {
  std::error_code error;
  fs::remove_all(own_, error);
}

bool History::countsExact() const { return start_.engine == emu::Engine::Dynarmic; }

void History::record(RecordedInput input) { inputs_.push_back(std::move(input)); }

void History::startFrom(std::vector<uint8_t> state, uint64_t instructions) {
  start_.state = std::move(state);
  start_.instructions = instructions;
  // Earlier inputs stay in the list but are skipped: with 12 recorded, a replay from here begins
  // at index 12.
  start_.input = inputs_.size();
  inputEnds_.clear();
  keyframes_.clear();
  keyframeBytes_ = 0;
}

void History::betweenInputs(PhoneCore& phone) {
  const StartPoint& last = keyframes_.empty() ? start_ : keyframes_.back();
  uint64_t now = phone.now(), instructions = phone.instructionsExecuted();
  // With everyMs at 1000 and the last keyframe at 5000, 5999 is too early and 6000 is not. An
  // unchanged instruction count would put a second keyframe at the same place.
  if (!rule_.on || now < lastKeyframeTime_ + rule_.everyMs || instructions == last.instructions) return;
  auto began = std::chrono::steady_clock::now();
  // A save that took 10 ms, with costTimes 20, holds off the next for 200 ms after it ended.
  // Before the first save saveTook_ is zero, so nothing is held off.
  if (began - lastSaved_ < saveTook_ * rule_.costTimes) return;
  StartPoint keyframe{start_.profile, start_.engine, start_.folder22, instructions, inputs_.size(), {}};
  try {
    keyframe.state = phone.saveState();
  } catch (const std::exception&) {  // a folder-22 file that cannot be read: no keyframe here
    // The timing fields are still untouched, so the next outermost input to end can try again.
    return;
  }
  lastSaved_ = std::chrono::steady_clock::now();
  saveTook_ = lastSaved_ - began;
  lastKeyframeTime_ = now;
  keyframeBytes_ += keyframe.state.size();
  keyframes_.push_back(std::move(keyframe));
  // A single state larger than the budget is dropped too, which leaves start_ to replay from.
  while (keyframeBytes_ > rule_.budget && !keyframes_.empty()) {
    keyframeBytes_ -= keyframes_.front().state.size();
    keyframes_.pop_front();
  }
}

const StartPoint& History::startFor(uint64_t count) const {
  // Finds the first keyframe past count and steps back one. With keyframes at 100, 200 and 300,
  // count 250 gives 200, count 200 gives 200 itself, and 99 gives start_. The search needs the
  // counts in rising order.
  auto after = std::upper_bound(keyframes_.begin(), keyframes_.end(), count,
                                [](uint64_t n, const StartPoint& k) { return n < k.instructions; });
  return after == keyframes_.begin() ? start_ : *(after - 1);
}

void History::noteInputEnd(uint64_t instructions) {
  // An end at the same count as the last adds nothing, which keeps the list strictly rising.
  if (inputEnds_.empty() || inputEnds_.back() < instructions) inputEnds_.push_back(instructions);
}

std::string History::keepImage(const std::string& path) {
  // A numbered folder for each image lets two images with the same file name be kept side by side.
  fs::path kept = own_ / "images" / std::to_string(++imagesKept_);
  std::error_code error;
  fs::create_directories(kept, error);
  kept /= fs::path(path).filename();  // the module's name is its file's
  if (error || !fs::copy_file(path, kept, error)) return path;
  return kept.string();
}

std::unique_ptr<PhoneCore> History::makePhone(const StartPoint& at, const fs::path& folder) const {
  emu::setDefaultEngine(at.engine);
  std::error_code error;
  // The new phone works on its own copy, so its file writes leave the start point's folder as it
  // was for later replays.
  fs::copy(at.folder22, folder, fs::copy_options::recursive, error);
  if (error) throw std::runtime_error("cannot copy folder 22 for a replay: " + error.message());
  auto phone = std::make_unique<PhoneCore>(at.profile, folder);
  if (!at.state.empty())
    if (auto why = phone->restoreState(at.state)) throw std::runtime_error("a replay's start point does not restore: " + *why);
  return phone;
}

}  // namespace core

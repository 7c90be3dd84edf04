// The page's way back in time: any moment of the last minutes of phone time, reached from a
// start point by replaying the recorded lines to the exact millisecond. While the page shows the
// past, the live phone is set aside with its clock standing still; going back to live takes it
// up again where it was. An input to the phone shown in the past forks the history there: what
// came after, its recording and folder 22's files included, is dropped.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/json.h"
#include "phonesim/serve/session.h"

namespace phonesim::serve {

// The one place a phone is made at a start point: a fresh session on `folder`, which is written
// as folder 22 was then (files the start point does not hold are removed), its clock paused.
std::unique_ptr<PhoneSession> phoneAt(const StartPoint& start, RunOptions options, const std::filesystem::path& folder);

class Timeline {
 public:
  static constexpr uint64_t kWindowMs = 5 * 60 * 1000;  // how far back the page can go
  static constexpr size_t kFramesKept = 20000;          // changed frames remembered for stepping back
  // A keyframe, the whole phone saved, every so much phone time and at most so often in wall
  // time (a save takes about a millisecond), all of them within a budget: a moment is replayed
  // from the newest keyframe before it, not from the session's start.
  struct Keyframes {
    uint64_t everyMs = 10000;
    std::chrono::milliseconds wallGap{200};
    size_t budget = 64u << 20;  // bytes
  };
  Timeline() = default;
  explicit Timeline(Keyframes keyframes) : policy_(keyframes) {}

  bool past() const { return live_ != nullptr; }
  // After each publish of the live phone: a changed frame is remembered at its virtual time, and
  // a keyframe taken when one is due.
  void noteFrame(PhoneSession& live);

  // Each takes the session shown and may put another in its place; RequestError when it cannot
  // (the phone shown stays as it was).
  void seek(std::unique_ptr<PhoneSession>& shown, uint64_t t);  // at or past the live time: live
  void stepBack(std::unique_ptr<PhoneSession>& shown);          // to the previous changed frame
  void goLive(std::unique_ptr<PhoneSession>& shown);
  void fork(std::unique_ptr<PhoneSession>& shown);  // the past phone shown becomes the live one
  void reset();  // a fresh phone: nothing to go back to
  // {mode: live|past, at, live, earliest, windowMs, previousFrame, exact, keyframes, keyframeBytes}
  fw::Json json(PhoneSession& shown) const;

 private:
  PhoneSession& liveOf(PhoneSession& shown) const { return live_ ? *live_ : shown; }
  uint64_t earliest(PhoneSession& live) const;
  std::optional<uint64_t> previousFrame(PhoneSession& shown) const;  // where a step back goes
  static void settle(PhoneSession& session);
  void keepKeyframe(PhoneSession& live);
  void dropKeyframes();
  const StartPoint& startFor(PhoneSession& live, uint64_t t) const;  // the newest one at or before t

  std::unique_ptr<PhoneSession> live_;  // set aside while the past is shown
  bool liveWasPaused_ = false;
  size_t pastNext_ = 0;  // the live recording's first line the phone shown has not replayed
  uint64_t pastAt_ = 0;
  bool pastInside_ = false;  // the moment shown is inside a key's hold: no stretch goes on from it
  std::deque<uint64_t> frames_;  // when the frame published changed, oldest first
  Keyframes policy_;
  std::deque<StartPoint> keyframes_;  // oldest first
  size_t keyframeBytes_ = 0;
  WallClock::time_point lastKeyframe_{};
  uint64_t seenSeq_ = 0;
};

}  // namespace phonesim::serve

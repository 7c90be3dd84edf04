#include "phonesim/serve/timeline.h"

#include <algorithm>
#include <fstream>

namespace phonesim::serve {
namespace {

namespace fs = std::filesystem;

std::string seconds(uint64_t ms) {
  std::string text = std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
  return text + " s";
}

// Folder 22 as the start point holds it: its files written back, every other one removed.
void writeFolder(const fs::path& folder, const StartPoint& start) {
  for (auto& [name, size] : regularFiles(folder)) {
    auto held = [&](auto& file) { return file.first == name; };
    if (std::none_of(start.files.begin(), start.files.end(), held)) fs::remove(folder / name);
  }
  for (auto& [name, bytes] : start.files) {
    fs::path path = folder / name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw RequestError(507, "cannot write " + name + " back into folder 22");
  }
}

// A replay that fails is a phone that did not do again what it did: said as such.
void replay(PhoneSession& session, const std::string& lines, uint64_t t) {
  try {
    session.replay(lines);
  } catch (const ScenarioError& e) {
    throw RequestError(500, "replaying the session to t = " + seconds(t) + " failed: " + e.what());
  }
}

}  // namespace

std::unique_ptr<PhoneSession> phoneAt(const StartPoint& start, RunOptions options, const fs::path& folder) {
  if (start.state.empty()) writeFolder(folder, start);  // a state writes the folder itself
  options.folder22 = folder;
  auto session = std::make_unique<PhoneSession>(std::move(options), 1.0);
  if (!start.state.empty()) session->restoreTo(start.state);
  session->holdStill();
  return session;
}

uint64_t Timeline::earliest(PhoneSession& live) const {
  uint64_t now = live.phone().now();
  return std::max(live.startPoint().t, now > kWindowMs ? now - kWindowMs : 0);
}

std::optional<uint64_t> Timeline::previousFrame(PhoneSession& shown) const {
  PhoneSession& live = liveOf(shown);
  uint64_t at = shown.phone().now(), from = earliest(live);
  // The frame shown at a moment is the one that changed last at or before it. A frame that
  // changed while a line that takes time ran is reached only where that line ends: the search
  // goes on before it.
  auto frame = std::upper_bound(frames_.begin(), frames_.end(), at);
  if (frame == frames_.begin()) return std::nullopt;
  for (--frame; frame != frames_.begin() && *std::prev(frame) >= from;) {
    --frame;
    if (live.recorder().stretch(0, live.startPoint().t, *frame, false).reached < at) return *frame;
  }
  return std::nullopt;
}

void Timeline::noteFrame(PhoneSession& live) {
  uint64_t now = live.phone().now();
  if (live.frameSeq() != seenSeq_) frames_.push_back(now);
  seenSeq_ = live.frameSeq();
  while (!frames_.empty() && (frames_.size() > kFramesKept || frames_.front() + kWindowMs < now)) frames_.pop_front();
  keepKeyframe(live);
}

// Taken only where the recording can go on from: no key held down, no line still running.
void Timeline::keepKeyframe(PhoneSession& live) {
  uint64_t now = live.phone().now();
  const StartPoint& last = keyframes_.empty() ? live.startPoint() : keyframes_.back();
  auto wall = WallClock::now();
  if (now < last.t + policy_.everyMs || wall < lastKeyframe_ + policy_.wallGap) return;
  if (live.waiting() || live.debuggerAttached() || live.recorder().anyHeld()) return;
  Recorder::Stretch upTo = live.recorder().stretch(last.next, last.t, now, false);
  if (upTo.inside || upTo.reached != now) return;
  StartPoint keyframe{now, {}, 0, true, {}, upTo.next};
  try {
    keyframe.state = live.phone().saveState();
  } catch (const std::runtime_error&) {
    return;  // folder 22 could not be read just now: the next one will do
  }
  lastKeyframe_ = wall;
  keyframeBytes_ += keyframe.state.size();
  keyframes_.push_back(std::move(keyframe));
  // Within the budget, and only one from before the window (the base of its first moments).
  uint64_t from = earliest(live);
  while (!keyframes_.empty() &&
         (keyframeBytes_ > policy_.budget || (keyframes_.size() > 1 && keyframes_[1].t <= from))) {
    keyframeBytes_ -= keyframes_.front().state.size();
    keyframes_.pop_front();
  }
}

const StartPoint& Timeline::startFor(PhoneSession& live, uint64_t t) const {
  for (auto it = keyframes_.rbegin(); it != keyframes_.rend(); ++it)
    if (it->t <= t) return *it;
  return live.startPoint();
}

// What a publish would do, sent to nobody: the session's notes of what the page has are brought
// up to the moment shown, so the page is not sent the replay as news.
void Timeline::settle(PhoneSession& session) {
  EventHub nobody;
  session.publish(nobody);
}

void Timeline::seek(std::unique_ptr<PhoneSession>& shown, uint64_t t) {
  PhoneSession& live = live_ ? *live_ : *shown;
  uint64_t now = live.phone().now(), from = earliest(live);
  if (t >= now) return goLive(shown);
  // The debugger's connection is served through the phone shown: it would wait unheard.
  if (live.debuggerAttached()) throw RequestError(409, "a debugger is attached to the phone: detach it before going back");
  if (t < from)
    throw RequestError(400, "the timeline goes back to t = " + seconds(from) + " (the last " +
                                std::to_string(kWindowMs / 60000) + " minutes of phone time), not to t = " + seconds(t));
  const StartPoint& start = startFor(live, t);
  if (start.state.empty() && !start.whole)
    throw RequestError(409, "folder 22 held " + std::to_string(start.bytes) +
                                " bytes when the phone started, more than the recording keeps: a replay could not give its files back");
  bool onward = past() && t >= pastAt_ && !pastInside_;
  Recorder::Stretch stretch = live.recorder().stretch(onward ? pastNext_ : start.next, onward ? pastAt_ : start.t, t);
  if (!stretch.kept)
    throw RequestError(409, "a file written before t = " + seconds(t) +
                                " was written again later and its first content was not kept (the recording keeps 1 MiB of replaced files)");
  if (onward) {
    try {
      replay(*shown, stretch.text, t);
    } catch (...) {
      goLive(shown);
      throw;
    }
  } else {
    auto folder = std::make_unique<ScratchFolder>();
    auto target = phoneAt(start, live.options(), folder->path);
    target->keepFolder(std::move(folder));
    replay(*target, stretch.text, t);
    if (!past()) {
      liveWasPaused_ = shown->paused();
      shown->setPaused(true);  // the live phone's clock stands still while it is set aside
      live_ = std::move(shown);
    }
    shown = std::move(target);
  }
  pastAt_ = stretch.reached;
  pastNext_ = stretch.next;
  pastInside_ = stretch.inside;
  settle(*shown);
}

void Timeline::stepBack(std::unique_ptr<PhoneSession>& shown) {
  auto previous = previousFrame(*shown);
  if (!previous) throw RequestError(409, "no earlier frame within the timeline");
  seek(shown, *previous);
}

void Timeline::goLive(std::unique_ptr<PhoneSession>& shown) {
  if (!past()) return;
  shown = std::move(live_);
  shown->setPaused(liveWasPaused_);  // counts on from where it stood
  seenSeq_ = shown->frameSeq();
}

void Timeline::fork(std::unique_ptr<PhoneSession>& shown) {
  if (!past()) return;
  const StartPoint start = live_->startPoint();
  RunOptions options = live_->options();
  double speed = live_->speed();
  Recorder::Stretch stretch = live_->recorder().stretch(0, start.t, pastAt_);
  // The live phone goes first, with the files it holds open; folder 22 goes back with the phone.
  live_.reset();
  auto forked = phoneAt(start, options, options.folder22);
  forked->setStartPoint(start);
  replay(*forked, stretch.text, pastAt_);
  forked->setSpeed(speed);
  forked->setPaused(liveWasPaused_);
  settle(*forked);
  shown = std::move(forked);
  while (!frames_.empty() && frames_.back() > pastAt_) frames_.pop_back();
  seenSeq_ = shown->frameSeq();
  dropKeyframes();  // the recording was made again: its lines are counted anew
}

void Timeline::dropKeyframes() {
  keyframes_.clear();
  keyframeBytes_ = 0;
}

void Timeline::reset() {
  live_.reset();
  frames_.clear();
  seenSeq_ = 0;
  dropKeyframes();
}

fw::Json Timeline::json(PhoneSession& shown) const {
  PhoneSession& live = liveOf(shown);
  uint64_t at = shown.phone().now();
  auto previous = previousFrame(shown);
  return {{"mode", past() ? "past" : "live"},
          {"at", at},
          {"live", live.phone().now()},
          {"earliest", earliest(live)},
          {"windowMs", kWindowMs},
          {"previousFrame", previous ? fw::Json(*previous) : fw::Json(nullptr)},
          {"exact", live.startPoint().whole || !live.startPoint().state.empty()},
          {"keyframes", keyframes_.size()},
          {"keyframeBytes", keyframeBytes_}};
}

}  // namespace phonesim::serve

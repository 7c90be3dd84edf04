#include "phonesim/serve/session.h"

#include <algorithm>
#include <iostream>

namespace phonesim::serve {
namespace {

constexpr size_t kTraceBatch = 2000;      // records per publish; the rest are counted as dropped
constexpr auto kIdleWake = std::chrono::seconds(1);
// A long wait runs in slices of the phone's thread this long, requests answered in between.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
constexpr uint64_t kFirstWaitChunk = 1000, kMaxWaitChunk = 3600000;  // virtual ms
// Taken at all times: key and event records for the recorder (a held key's long press and
// repeats, the on/off key's long press), faults and file writes for the page. The trace pane
// takes every kind, but only while a page is open.
constexpr fw::TraceKinds kRecordedKinds =
    fw::traceKinds({fw::TraceKind::Key, fw::TraceKind::Event, fw::TraceKind::Fault, fw::TraceKind::File});

// Commands that name host files are not the browser's to run: it reaches folder 22 only.
std::optional<std::string> refusal(const Command& c) {
  if (namesHostFile(c))
    return "'" + c.name + "' names a host file outside folder 22; upload files, and take screenshots with the "
           "button or GET /api/screen.png";
  if (hasFlag(c.name, kImageOrName) && !c.args.empty() && isImagePath(c.args[0].text))
    return "'" + c.name + "' takes an applet's name here, not a path";
  return std::nullopt;
}

// Why the debugger holds the phone, from the stop reply it was sent.
const char* heldReason(const std::string& stop) {
  if (stop.empty()) return "attached";
  if (stop.starts_with("T02")) return "interrupted";
  if (stop.starts_with("T05")) return stop.find("watch:") != std::string::npos ? "watchpoint" : "breakpoint or step";
  return "guest fault";
}

const char* heldMode(const std::string& mode) {
  if (mode == "KBD_LONG_PRESS") return "long";
  if (mode == "KBD_REPEAT") return "repeat";
  return nullptr;
}

}  // namespace

std::vector<CatalogueEntry> offeredApplets(const std::vector<std::filesystem::path>& folders) {
  std::vector<CatalogueEntry> offered;
  for (auto& folder : folders) {
    try {
      for (auto& entry : readCatalogue(folder)) {
        auto named = [&](const CatalogueEntry& e) { return e.name == entry.name; };
        if (std::none_of(offered.begin(), offered.end(), named)) offered.push_back(std::move(entry));
      }
    } catch (const CatalogueError& e) {
      std::cerr << e.what() << "\n";
    }
  }
  return offered;
}

PhoneSession::PhoneSession(RunOptions options, double speed)
    : runner_(std::move(options)), applets_(offeredApplets(runner_.appletFolders())), pace_(speed) {
  // A replay runs on the same phone: the recording names its profile first.
  const std::string& profile = runner_.options().phoneProfile;
  takeStartFolder();
  recorder_.setPreamble((profile.empty() ? "" : "phone profile=" + profile + "\n") + folderSnapshot());
  filesSent_ = files();
  traceSink_ = phone().subscribeLines(kRecordedKinds, [this](const fw::TraceLine& line) { onTrace(line); });
  pace_.rebase(phone().now(), WallClock::now());
}

PhoneSession::~PhoneSession() { debugger_.reset(); }

std::shared_future<void> PhoneSession::command(const std::string& text) { return run(parseScenario(text, "command")); }

std::shared_future<void> PhoneSession::run(std::vector<Command> lines) {
  cancelWait("the wait was cut short by a later command");
  std::promise<void> done;
  std::shared_future<void> answer = done.get_future().share();
  runLines(std::move(lines), 0, std::move(done));
  return answer;
}

void PhoneSession::runLines(std::vector<Command> lines, size_t from, std::promise<void> done) {
  try {
    for (size_t i = from; i < lines.size(); i++) {
      const Command& c = lines[i];
      if (!hasFlag(c.name, kWaitOnly)) {
        runCommand(c);
        continue;
      }
      uint64_t ms = waitLength(c);
      wait_.emplace(LongWait{c, phone().now() + ms, kFirstWaitChunk, std::move(lines), i + 1, std::move(done)});
      continueWait();  // a short wait ends here, and the lines after it run at once
      return;
    }
    done.set_value();
  } catch (...) {
    done.set_exception(std::current_exception());
  }
}

void PhoneSession::replay(const std::string& lines) {
  for (const Command& c : parseScenario(lines, "timeline")) runLine(c);
}

void PhoneSession::runCommand(const Command& c) {
  if (auto why = refusal(c)) c.fail(*why);
  runLine(c);
}

void PhoneSession::continueWait() {
  if (!wait_) return;
  auto sliceEnd = WallClock::now() + kWaitSlice;
  try {
    while (phone().now() < wait_->until && WallClock::now() < sliceEnd) {
      Command step = wait_->line;
      step.args.at(0).text = std::to_string(std::min(wait_->chunk, wait_->until - phone().now())) + "ms";
      auto began = WallClock::now();
      runLine(step);
      // Steps of about a tenth of the slice: fewer looks at the clock, yet never long past it.
      auto took = std::max<WallClock::duration>(WallClock::now() - began, std::chrono::microseconds(1));
      double fit = double(std::chrono::duration_cast<std::chrono::nanoseconds>(kWaitSlice / 10).count()) /
                   double(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
      wait_->chunk = std::clamp<uint64_t>(uint64_t(double(wait_->chunk) * std::min(fit, 4.0)), 1, kMaxWaitChunk);
    }
  } catch (...) {
    wait_->done.set_exception(std::current_exception());
    wait_.reset();
    return;
  }
  if (phone().now() < wait_->until) return;  // goes on in the next slice
  LongWait ended = std::move(*wait_);
  wait_.reset();
  runLines(std::move(ended.lines), ended.next, std::move(ended.done));
}

void PhoneSession::cancelWait(const std::string& why) {
  if (!wait_) return;
  wait_->done.set_exception(std::make_exception_ptr(RequestError(409, why)));
  wait_.reset();
}

// Runs one command and records it at the time it began. A wait is not written as such: the
// waits between recorded lines give the time back.
void PhoneSession::runLine(const Command& command) {
  uint64_t before = phone().now();
  bool isWait = hasFlag(command.name, kWaitOnly);
  capturingHolds_ = isWait;  // only timers make a held key's long press and repeats
  try {
    runner_.execute(command);
  } catch (...) {
    capturingHolds_ = true;
    throw;
  }
  capturingHolds_ = true;
  pace_.rebase(phone().now(), WallClock::now());
  if (isWait) return;
  if (command.name == "file" || command.name == "remove") filesTouched_ = true;
  if (command.name == "file" && command.hasBody && !command.args.empty())
    recorder_.noteFile(before, command.args[0].text, command.body, phone().now() - before);
  else
    recorder_.note(before, scenarioLine(command), phone().now() - before);
}

void PhoneSession::key(const std::string& name, const std::string& action) {
  if (action != "press" && action != "down" && action != "up")
    throw RequestError(400, "key action is press, down or up, not '" + action + "'");
  if (core::isOnOffKeyName(name)) {
    // Released before the long-press time it is a short press; held that long, the firmware
    // gives the long press at once (recorded from the trace), and its release does nothing more.
    core::PhoneCore& p = phone();
    if (action != "up") p.keyDown(core::kOnOffKey);
    if (action != "down" && p.keyUp(core::kOnOffKey) == core::Release::Short)
      recorder_.note(p.now(), "power short");
    return;
  }
  auto code = parseKey(name);
  if (!code) throw RequestError(400, "unknown key '" + name + "' (see: phonesim keys, or POWER)");
  core::PhoneCore& p = phone();
  if (action == "press") {
    p.press(*code);
    recorder_.note(p.now(), "press " + keyWord(*code));
  } else if (action == "down") {
    if (recorder_.held(*code)) return;
    recorder_.keyDown(p.now(), *code);
    p.keyDown(*code);
  } else {
    if (!recorder_.held(*code)) return;
    p.keyUp(*code);
    recorder_.keyUp(p.now(), *code);
  }
}

void PhoneSession::catchUp(WallClock::time_point wall) {
  core::PhoneCore& p = phone();
  uint64_t target = pace_.target(wall);
  if (target > p.now()) p.wait(target - p.now());
}

void PhoneSession::setSpeed(double speed) {
  if (!(speed > 0 && speed <= 1000)) throw RequestError(400, "speed is above 0 and at most 1000");
  pace_.setSpeed(speed, phone().now(), WallClock::now());
}

void PhoneSession::holdStill() {
  double speed = pace_.speed();
  pace_ = Pace();  // based at the wall clock now, and at speed 1 no part of a millisecond counts
  pace_.setPaused(true, phone().now(), WallClock::now());
  pace_.setSpeed(speed, phone().now(), WallClock::now());
}

void PhoneSession::setPaused(bool paused) { pace_.setPaused(paused, phone().now(), WallClock::now()); }

void PhoneSession::step(uint64_t ms) {
  phone().wait(ms);
  pace_.rebase(phone().now(), WallClock::now());
}

WallClock::time_point PhoneSession::nextWake() {
  if (pace_.paused()) return WallClock::time_point::max();
  auto next = WallClock::now() + kIdleWake;  // keeps the clock on the display moving
  if (auto due = phone().nextDue())
    next = std::min(next, pace_.wallAt(*due));
  return next;
}

std::optional<fw::Json> PhoneSession::stopModule(uint32_t id) {
  core::PhoneCore& p = phone();
  auto live = p.modules();
  auto it = std::find_if(live.begin(), live.end(), [id](auto& m) { return m.id == id; });
  if (it == live.end()) return std::nullopt;
  std::vector<std::string> leaks = p.stopModule(id);
  recorder_.note(p.now(), "stop " + it->name);
  return fw::Json{{"module", it->name}, {"leaks", leaks}};
}

int PhoneSession::attachDebugger(int fd, gdb::Stub::Events events) {
  auto connection = std::make_unique<gdb::Connection>(fd);
  debugger_.reset();
  events.held = [this, held = std::move(events.held)](const std::string& stop) {
    pace_.setHeld(true, phone().now(), WallClock::now());
    held_ = {{"stop", heldReason(stop)}, {"pc", fw::hex(phone().reg(15), 8)}};
    if (held) held(stop);
  };
  events.resumed = [this, resumed = std::move(events.resumed)] {
    pace_.setHeld(false, phone().now(), WallClock::now());
    held_ = nullptr;
    if (resumed) resumed();
  };
  events.detached = [this, detached = std::move(events.detached)] {
    if (pace_.held()) pace_.setHeld(false, phone().now(), WallClock::now());
    held_ = nullptr;
    if (detached) detached();
  };
  debugger_ = std::make_unique<gdb::Stub>(phone(), std::move(connection), std::move(events));
  return debugger_->fd();
}

int PhoneSession::pollDebugger() {
  if (!debugger_) return -1;
  debugger_->poll();
  return debugger_->fd();
}

std::string PhoneSession::scenario() { return recorder_.scenario(phone().now()); }

void PhoneSession::startRecording(const std::string& owner) {
  if (recording_) throw RequestError(409, recordingOwner_ == owner ? "this page records already" : "another page is recording the display");
  recordingOwner_ = owner;
  recordingEndedBy_.clear();
  recording_ = std::make_unique<GifRecorder>(phone().profile().width, phone().profile().height);
  recordingSince_ = WallClock::now();
  recording_->add(phone().shown().argb, 0);
}

std::string PhoneSession::stopRecording(const std::string& owner, bool takeOver) {
  if (!recording_) throw RequestError(409, "no recording runs");
  if (owner != recordingOwner_ && !takeOver) throw RequestError(409, "another page is recording the display: only it stops it, unless this page takes it over");
  recordingEndedBy_ = owner;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now() - recordingSince_);
  std::string gif = recording_->finish(uint64_t(ms.count()));
  recording_.reset();
  return gif;
}

// The page's trace pane takes records as they are written; only the few kinds the session
// looks into are parsed.
void PhoneSession::onTrace(const fw::TraceLine& line) {
  if (kRecordedKinds >> int(line.kind) & 1) onRecorded(fw::Json::parse(line.text));
  if (!pageOpen_) return;
  if (traceBatched_ == kTraceBatch) {
    traceDropped_++;
    return;
  }
  if (traceBatched_++) traceBatch_ += ',';
  traceBatch_ += line.text;
}

void PhoneSession::onRecorded(const fw::Json& record) {
  const std::string kind = record.value("kind", "");
  if (capturingHolds_ && kind == "key") {
    if (const char* mode = heldMode(record.value("mode", "")))
      recorder_.heldEvent(record["t"].get<uint64_t>(), record["code"].get<int>(), mode);
  }
  if (capturingHolds_ && kind == "event" && record.value("name", "") == "ONOFFKEY_LONG_PRESS_EVENT")
    recorder_.note(record["t"].get<uint64_t>(), "power long");
  if (kind == "fault") faults_.push_back(record);
  if (kind == "file") {
    const std::string op = record.value("op", "");
    if (op == "write" || op == "close") filesTouched_ = true;
  }
}

void PhoneSession::followPage(bool open) {
  if (open == pageOpen_) return;
  pageOpen_ = open;
  phone().resubscribe(traceSink_, open ? fw::kAllTraceKinds : kRecordedKinds);
}

}  // namespace phonesim::serve

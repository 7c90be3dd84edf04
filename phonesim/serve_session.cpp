#include "phonesim/serve_session.h"

#include <cctype>

namespace phonesim::serve {
namespace {

constexpr size_t kTraceBatch = 2000;      // records per publish; the rest are counted as dropped
constexpr auto kIdleWake = std::chrono::seconds(1);

std::optional<std::string> refusal(const Command& c) {
  if (c.name == "copy") return "'copy' reads a host file outside folder 22; upload the file instead";
  if (c.name == "shot") return "'shot' writes a host file; use the screenshot button or GET /api/screen.png";
  if (c.name == "start" && !c.args.empty() &&
      (c.args[0].text.find('/') != std::string::npos || c.args[0].text.ends_with(".elf")))
    return "'start' takes an applet's name here, not a path";
  return std::nullopt;
}

const char* heldMode(const std::string& mode) {
  if (mode == "KBD_LONG_PRESS") return "long";
  if (mode == "KBD_REPEAT") return "repeat";
  return nullptr;
}

}  // namespace

PhoneSession::PhoneSession(RunOptions options, double speed)
    : runner_(std::move(options)), pace_(speed) {
  recorder_.setPreamble(folderSnapshot());
  phone().trace().addSink([this](const fw::Json& record) { onTrace(record); });
  pace_.rebase(phone().now(), WallClock::now());
}

void PhoneSession::command(const std::string& text) {
  for (const Command& c : parseScenario(text, "command")) {
    if (auto why = refusal(c)) c.fail(*why);
    runLine(c);
  }
}

// Runs one command and records it at the time it began. A wait is not written as such: the
// waits between recorded lines give the time back.
void PhoneSession::runLine(const Command& command) {
  uint64_t before = phone().now();
  bool isWait = command.name == "wait";
  capturingHolds_ = isWait;  // only timers make a held key's long press and repeats
  try {
    runner_.execute(command);
  } catch (...) {
    capturingHolds_ = true;
    throw;
  }
  capturingHolds_ = true;
  pace_.rebase(phone().now(), WallClock::now());
  if (!isWait) recorder_.note(before, scenarioLine(command), phone().now() - before);
}

void PhoneSession::key(const std::string& name, const std::string& action) {
  if (action != "press" && action != "down" && action != "up")
    throw RequestError(400, "key action is press, down or up, not '" + action + "'");
  std::string upper;
  for (char c : name) upper += char(std::toupper(static_cast<unsigned char>(c)));
  if (upper == kPowerKey) {
    if (action == "press") {
      pressPower(true);
      pressPower(false);
    } else {
      pressPower(action == "down");
    }
    return;
  }
  auto code = parseKey(name);
  if (!code) throw RequestError(400, "unknown key '" + name + "' (see: phonesim keys, or POWER)");
  fw::Phone& p = phone();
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

// The on/off key: released before the long-press time it is a short press; held that long it
// is a long press at once, and its release does nothing more.
void PhoneSession::pressPower(bool down) {
  fw::Phone& p = phone();
  if (down) {
    if (powerDownAt_) return;
    powerDownAt_ = p.now();
    powerLong_ = p.scheduler().after(p.profile().longPressMs, [this] {
      powerDownAt_.reset();
      phone().power(true);
      recorder_.note(phone().now(), "power long");
    });
    return;
  }
  if (!powerDownAt_) return;
  powerDownAt_.reset();
  p.scheduler().cancel(powerLong_);
  p.power(false);
  recorder_.note(p.now(), "power short");
}

void PhoneSession::catchUp(WallClock::time_point wall) {
  fw::Phone& p = phone();
  uint64_t target = pace_.target(wall);
  if (target > p.now()) p.wait(target - p.now());
}

void PhoneSession::setSpeed(double speed) {
  if (!(speed > 0 && speed <= 1000)) throw RequestError(400, "speed is above 0 and at most 1000");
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
  if (auto due = phone().scheduler().nextDue())
    next = std::min(next, pace_.wallAt(*due));
  return next;
}

std::vector<std::string> PhoneSession::stopModule(fw::ModuleId id) {
  fw::Phone& p = phone();
  std::string name = p.moduleName(id);
  std::vector<std::string> leaks = p.stopModule(id);
  recorder_.note(p.now(), "stop " + name);
  return leaks;
}

int PhoneSession::attachDebugger(int fd) {
  auto connection = std::make_unique<gdb::Connection>(fd);
  if (debugger_ && debugger_->attached()) return debugger_->fd();  // the newcomer's socket closes
  debugger_.reset();
  // The clock stands still while the debugger holds the phone: it counts on from its release.
  auto restartClock = [this] { pace_.rebase(phone().now(), WallClock::now()); };
  debugger_ = std::make_unique<gdb::Stub>(phone(), std::move(connection), restartClock);
  return debugger_->fd();
}

int PhoneSession::pollDebugger() {
  if (!debugger_) return -1;
  debugger_->poll();
  return debugger_->fd();
}

std::string PhoneSession::scenario() { return recorder_.scenario(phone().now()); }

void PhoneSession::onTrace(const fw::Json& record) {
  if (capturingHolds_ && record.value("kind", "") == "key") {
    if (const char* mode = heldMode(record.value("mode", "")))
      recorder_.heldEvent(record["t"].get<uint64_t>(), record["code"].get<int>(), mode);
  }
  if (traceBatch_.size() < kTraceBatch) traceBatch_.push_back(record);
  else traceDropped_++;
}

}  // namespace phonesim::serve

#include "phonesim/gdb/reverse.h"

#include <algorithm>
#include <cstdio>

#include "core/history.h"

namespace phonesim::gdb {
namespace {

const std::string kStepped = "T05thread:1;";
const std::string kInterrupted = "T02thread:1;";
const std::string kAtBegin = "T05replaylog:begin;thread:1;";
const std::string kAtEnd = "T05replaylog:end;thread:1;";
constexpr unsigned kCpsrNumber = 25;  // the cpsr's number in the target description
constexpr uint32_t kMostRead = 0x800;

std::string hexOf(const uint8_t* bytes, size_t size) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}

std::string wordHex(uint32_t value) {  // target byte order
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return hexOf(bytes, 4);
}

bool forward(const std::string& packet, char kind) {  // c/C, s/S, or vCont with that action
  if (packet.starts_with("vCont;"))
    return packet.find(std::string(";") + kind) != std::string::npos ||
           packet.find(std::string(";") + char(kind - 'a' + 'A')) != std::string::npos;
  return packet[0] == kind || packet[0] == char(kind - 'a' + 'A');
}

}  // namespace

Reverse::Reverse(core::PhoneCore& live, std::function<void(const std::string&)> console,
                 std::function<bool()> interrupted)
    : live_(live), console_(std::move(console)), interrupted_(std::move(interrupted)) {}

Reverse::~Reverse() = default;

void Reverse::noteBreakpoint(uint32_t address, bool on) {
  auto& list = breaks_.breakpoints;
  address &= ~1u;
  std::erase(list, address);
  if (on) list.push_back(address);
}

void Reverse::noteWatchpoint(uint32_t address, uint32_t length, emu::WatchKind kind, bool on) {
  auto& list = breaks_.watchpoints;
  std::erase_if(list, [&](const core::Breaks::Watch& w) { return w.address == address && w.length == length && w.kind == kind; });
  if (on) list.push_back({address, length, kind});
}

std::optional<std::string> Reverse::answer(const std::string& packet) {
  if (packet == "bs") return stepBack();
  if (packet == "bc") return continueBack();
  if (!at_) return std::nullopt;
  switch (packet[0]) {
    case '?': return lastStop_;
    case 'g': return readRegisters();
    case 'p': return readRegister(packet.substr(1));
    case 'm': return readMemory(packet.substr(1));
    case 'G':
    case 'P':
    case 'M':
      console_("The past is read-only: go forward to the present (continue) to change the phone.\n");
      return "E01";
    case 'D':
    case 'k': backToLive(); return std::nullopt;
    default: break;
  }
  if (packet.starts_with("vKill")) {
    backToLive();
    return std::nullopt;
  }
  bool resumes = packet[0] == 'c' || packet[0] == 'C' || packet[0] == 's' || packet[0] == 'S' ||
                 (packet.starts_with("vCont;"));
  if (!resumes) return std::nullopt;
  return forward(packet, 's') ? stepForward() : continueForward();
}

// Why the phone cannot go back, or nullopt when it can.
std::optional<std::string> Reverse::refusal() const {
  const core::History* history = live_.history();
  if (!history) return "This phone keeps no history: going back needs --gdb from its start.\n";
  if (!history->countsExact())
    return "Going back needs the dynarmic engine: under --engine unicorn a stop counts its instruction "
           "twice, so instruction counts do not match between runs.\n";
  return std::nullopt;
}

uint64_t Reverse::position() const { return at_ ? *at_ : live_.instructionsExecuted(); }

std::string Reverse::failed(const std::string& why) {
  console_(why);
  return at_ ? lastStop_ : kStepped;
}

std::string Reverse::stepBack() {
  if (auto why = refusal()) return failed(*why);
  uint64_t here = position();
  if (here <= live_.history()->start().instructions) return lastStop_ = kAtBegin;
  if (auto problem = goTo(here - 1)) return *problem;
  return lastStop_ = kStepped;
}

// Scans back a keyframe's span at a time: replays from the newest keyframe before here up to
// here noting the breakpoint and watchpoint hits, then, while there are none, the span before it,
// and so on to the start (with no breakpoints or watchpoints there are none: it goes to the
// start at once). The last hit wins: the replica is held before the instruction at a
// breakpoint, or after the access at a watchpoint (the debugger then steps back over the access
// itself). A span before a keyframe runs one instruction past it, so that an access made by the
// instruction just before the keyframe, held after it, is seen.
std::string Reverse::continueBack() {
  if (auto why = refusal()) return failed(*why);
  const core::History& history = *live_.history();
  uint64_t here = position();
  uint64_t begin = history.start().instructions;
  if (here <= begin) return lastStop_ = kAtBegin;
  std::optional<core::Hit> last;
  if (!breaks_.breakpoints.empty() || !breaks_.watchpoints.empty()) {
    for (uint64_t end = here; !last && end > begin;) {
      const core::StartPoint& from = history.startFor(end - 1);
      std::optional<core::Reached> scan;
      try {
        core::Replica scanner(history, from.instructions);
        scan = scanner.runTo(end == here ? here : end + 1, breaks_, false, watchForCtrlC());
      } catch (const std::exception& e) {  // no process for it
        return failed(std::string(e.what()) + "\n");
      }
      if (!scan) return cutShort();
      std::erase_if(scan->hits, [end](const core::Hit& hit) { return hit.count > end; });
      if (!scan->hits.empty()) last = scan->hits.back();
      end = from.instructions;
    }
  }
  if (!last) {
    if (auto problem = goTo(begin)) return *problem;
    return lastStop_ = kAtBegin;
  }
  if (auto problem = goTo(last->count)) return *problem;
  return lastStop_ = replyFor(*last);
}

// A step from a watchpoint's stop ends at once, on the instruction after the access (as it does
// in the phone); any other goes on by one instruction.
std::string Reverse::stepForward() {
  uint64_t present = live_.instructionsExecuted();
  uint64_t next = afterAccess_ ? *at_ : *at_ + 1;
  if (next >= present) {
    backToLive();
    return kStepped;
  }
  if (auto problem = goTo(next)) return *problem;
  return lastStop_ = kStepped;
}

// To the first hit on the way, or to the present, where the phone itself is held.
std::string Reverse::continueForward() {
  uint64_t present = live_.instructionsExecuted();
  if (!replica_ && goTo(*at_)) return lastStop_;
  auto reached = replica_->runTo(present, breaks_, true, watchForCtrlC());
  if (!reached) {
    replica_.reset();
    return cutShort();
  }
  if (reached->ended || reached->hits.empty() || reached->count >= present) {
    backToLive();
    return kAtEnd;
  }
  at_ = reached->count;
  afterAccess_ = reached->hits.back().reason == emu::Stop::Watchpoint;
  return lastStop_ = replyFor(reached->hits.back());
}

// Holds a replica at count, reusing the one there is when it is not past it and no keyframe lies
// between (a replica made there has less to run); the stop reply to give instead when it could
// not.
std::optional<std::string> Reverse::goTo(uint64_t count) {
  const core::History& history = *live_.history();
  if (replica_ && (replica_->count() > count || history.startFor(count).instructions > replica_->count()))
    replica_.reset();
  try {
    if (!replica_) replica_ = std::make_unique<core::Replica>(history, count);
  } catch (const std::exception& e) {
    return failed(std::string(e.what()) + "\n");
  }
  auto reached = replica_->runTo(count, {}, false, watchForCtrlC());
  if (!reached) {
    replica_.reset();
    return cutShort();
  }
  if (reached->ended || reached->count != count) {
    replica_.reset();
    return failed("The replay did not come to instruction " + std::to_string(count) +
                  ": the phone's history does not replay as it ran.\n");
  }
  at_ = count;
  afterAccess_ = false;
  return std::nullopt;
}

std::function<bool()> Reverse::watchForCtrlC() {
  ctrlC_ = false;
  return [this] { return ctrlC_ = interrupted_(); };
}

// A replay that did not answer: stopped by a Ctrl-C (gdb stays where it was), or its process
// gone.
std::string Reverse::cutShort() {
  if (!ctrlC_) return failed("The replay's process ended before it answered.\n");
  return at_ ? lastStop_ = kInterrupted : kInterrupted;
}

void Reverse::backToLive() {
  replica_.reset();
  at_.reset();
  afterAccess_ = false;
}

std::string Reverse::replyFor(const core::Hit& hit) const {
  if (hit.reason != emu::Stop::Watchpoint) return kStepped;
  const char* kind = hit.kind == emu::WatchKind::Write ? "watch" : hit.kind == emu::WatchKind::Read ? "rwatch" : "awatch";
  char address[9];
  std::snprintf(address, sizeof address, "%x", hit.address);
  return std::string("T05") + kind + ":" + address + ";thread:1;";
}

std::string Reverse::readRegisters() {
  if (!replica_ && goTo(*at_)) return "E01";
  auto values = replica_->registers();
  if (!values) return "E01";
  std::string out;
  for (uint32_t value : *values) out += wordHex(value);
  return out;
}

std::string Reverse::readRegister(const std::string& number) {
  unsigned n = unsigned(std::stoul(number, nullptr, 16));
  if (n >= 16 && n != kCpsrNumber) return "E00";
  if (!replica_ && goTo(*at_)) return "E01";
  auto values = replica_->registers();
  if (!values) return "E01";
  return wordHex((*values)[n < 16 ? n : 16]);
}

std::string Reverse::readMemory(const std::string& args) {
  size_t comma = args.find(',');
  uint32_t address = uint32_t(std::stoul(args.substr(0, comma), nullptr, 16));
  uint32_t length = std::min<uint32_t>(uint32_t(std::stoul(args.substr(comma + 1), nullptr, 16)), kMostRead);
  if (!replica_ && goTo(*at_)) return "E01";
  auto bytes = replica_->memory(address, length);
  if (!bytes) return "E14";
  return hexOf(bytes->data(), bytes->size());
}

}  // namespace phonesim::gdb

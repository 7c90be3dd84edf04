#include "phonesim/gdb/stub.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "emulator/memory_map.h"
#include "phonesim/gdb/documents.h"
#include "phonesim/gdb/monitor.h"

namespace phonesim::gdb {
namespace {

// The phone keeps cpsr as register 16, so 'p' and 'P' translate 25 to 16, while 'g' and 'G' carry
// it as the 17th word.
constexpr unsigned kCpsrNumber = 25;  // the core registers' feature numbers cpsr 25

// The low byte goes first: 0x12345678 becomes "78563412".
std::string hexWord(uint32_t value) {  // target byte order
  char text[9];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xFF, (value >> 8) & 0xFF,
                (value >> 16) & 0xFF, value >> 24);
  return text;
}

// Takes the byte pairs from last to first, so "78563412" gives 0x12345678. Text that is not hex
// makes stoul throw, which hold() answers with E01.
uint32_t wordFromHex(const std::string& hex, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | uint32_t(std::stoul(hex.substr(at + 2 * i, 2), nullptr, 16));
  return value;
}

// Ends at the first ':' or ';', so "1000,4:aabb" gives 0x1000 and 4 and leaves the data to the
// caller. An empty text gives an empty list; callers read it with at(), so a missing number throws
// and becomes E01.
std::vector<uint32_t> numbers(const std::string& text) {  // "a,b,c" in hex
  std::vector<uint32_t> values;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(",:;", at);
    values.push_back(uint32_t(std::stoul(text.substr(at, end - at), nullptr, 16)));
    if (end == std::string::npos || text[end] != ',') break;
    at = end + 1;
  }
  return values;
}

std::string signalOf(const emu::Fault& fault) {
  switch (fault.kind) {
    case emu::FaultKind::Undefined: return "04";  // SIGILL
    case emu::FaultKind::Watchdog: return "18";   // SIGXCPU
    default: return "0b";                         // SIGSEGV
  }
}

// The two digits after T are the signal: 02 for an interrupt, 05 for a trap. stop.fault is
// dereferenced for a Fault stop, so it must be set there.
std::string stopReply(const emu::Stop& stop) {
  switch (stop.reason) {
    case emu::Stop::Interrupt: return "T02thread:1;";
    case emu::Stop::Fault: return "T" + signalOf(*stop.fault) + "thread:1;";
    case emu::Stop::Watchpoint: {
      const char* kind = stop.watchKind == emu::WatchKind::Write  ? "watch"
                         : stop.watchKind == emu::WatchKind::Read ? "rwatch"
                                                                   : "awatch";
      char address[9];
      std::snprintf(address, sizeof address, "%x", stop.dataAddress);
      return std::string("T05") + kind + ":" + address + ";thread:1;";
    }
    default: return "T05thread:1;";
  }
}

}  // namespace

Stub::Stub(core::PhoneCore& phone, std::unique_ptr<Connection> connection, Events events)
    : phone_(phone),
      connection_(std::move(connection)),
      events_(std::move(events)),
      self_(std::make_shared<Stub*>(this)),
      reverse_(phone, [this](const std::string& text) { console(text); },
               [this] { return connection_->readable() && connection_->receive() == std::optional<std::string>("\x03"); }) {
  try {
    firmware_.emplace(phone_);
  } catch (const std::exception&) {
    // gdb goes without the firmware's symbols
  }
  phone_.attachDebugger(this);
  phone_.onModulesChanged([self = self_] {
    if (*self) (*self)->modulesChanged();
  });
  holdBetweenInputs("");
  // Without the firmware's image gdb reads the library list only at a library stop: the
  // modules loaded already are such news the first time it lets the phone go on.
  if (!firmware_ && attached_ && !phone_.modules().empty()) holdOutsideGuest("T05library:;thread:1;");
}

Stub::~Stub() {
  *self_ = nullptr;
  if (ending()) phone_.attachDebugger(nullptr);
  detach();
}

emu::Resume Stub::stopped(const emu::Stop& stop) {
  if (ending()) return endGuestCall();
  if (monitoring_) return emu::Resume::Continue;
  // A Ctrl-C that came meanwhile takes the place of a stop gdb might let go on by itself (a
  // breakpoint whose condition is false); a fault is shown as it is.
  return hold(interrupted_ && stop.reason != emu::Stop::Fault ? "T02thread:1;" : stopReply(stop));
}

bool Stub::interruptPending() { return attached_ && !holding_ && (interrupted_ || connection_->readable()); }

void Stub::poll() {
  if (interruptPending()) holdBetweenInputs("T02thread:1;");
}

void Stub::exited(int status) {
  if (!attached_) return;
  char reply[8];
  // The status is cut to its low eight bits: 3 is sent as W03.
  std::snprintf(reply, sizeof reply, "W%02x", status & 0xFF);
  connection_->send(reply);
  detach();
}

void Stub::modulesChanged() {
  if (!attached_) return;
  if (holding_ || calling_) librariesChanged_ = true;
  else holdOutsideGuest("T05library:;thread:1;");
}

// A killed phone runs no more guest code: each guest call ends at once, at the return trap, and
// the next guest instruction anywhere stops here again.
emu::Resume Stub::endGuestCall() {
  phone_.setReg(0, 0);  // a callback that did nothing
  phone_.setReg(15, emu::map::kReturnTrap);
  return emu::Resume::Step;
}

void Stub::kill() {
  killed_ = true;
  if (!events_.killEnds) {
    detach();
    return;
  }
  attached_ = false;  // still the CPU's debugger, to end every guest call
  if (events_.detached) events_.detached();
  connection_.reset();
  endGuestCall();
  phone_.stepNext();
}

// Text for the debugger's console, as an output packet.
void Stub::console(const std::string& text) {
  std::string packet = "O";
  char pair[3];
  for (unsigned char c : text) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    packet += pair;
  }
  connection_->send(packet);
}

void Stub::detach() {
  if (!attached_) return;
  attached_ = false;
  phone_.attachDebugger(nullptr);
  if (events_.detached) events_.detached();
  connection_.reset();
}

void Stub::holdOutsideGuest(const std::string& reply) {
  emu::Resume resume = hold(reply);
  if (!attached_) return;
  // gdb set the pc to call a function (`print f(1)`): with no guest call to go on with, the
  // stub makes the call, and shows its return where gdb expects it, at the entry point.
  if (betweenInputs_ && !calling_ && phone_.reg(15) != emu::map::kReturnTrap) {
    callForDebugger();
    return;
  }
  if (resume == emu::Resume::Step) phone_.stepNext();
}

void Stub::callForDebugger() {
  constexpr uint32_t kThumb = 0x20;
  uint32_t args[4] = {phone_.reg(0), phone_.reg(1), phone_.reg(2), phone_.reg(3)};
  uint32_t address = phone_.reg(15) | (phone_.reg(16) & kThumb ? 1 : 0);
  calling_ = true;
  std::optional<uint32_t> result = phone_.callForDebugger(address, args);  // a fault stopped in gdb already
  calling_ = false;
  if (!attached_) return;
  phone_.setReg(0, result.value_or(0));
  phone_.setReg(15, kFirmwareEntry);
  phone_.setReg(16, phone_.reg(16) & ~kThumb);
  // gdb takes the call's end for a library stop if it says so: modules that came or went are
  // told once gdb has finished the call.
  bool changed = std::exchange(librariesChanged_, false);
  holdOutsideGuest("T05thread:1;");
  librariesChanged_ = librariesChanged_ || changed;
}

// No guest call is in progress: the CPU is shown at the return trap, where it rests.
void Stub::holdBetweenInputs(const std::string& reply) {
  phone_.setReg(15, emu::map::kReturnTrap);
  betweenInputs_ = true;
  holdOutsideGuest(reply);
  // Modules that a monitor command or a call loaded or unloaded: gdb reads the list again and
  // goes on by itself.
  while (librariesChanged_ && attached_) holdOutsideGuest("T05thread:1;");
  betweenInputs_ = false;
}

emu::Resume Stub::hold(std::string reply) {
  holding_ = true;
  if (events_.held) events_.held(reply);
  if (!reply.empty()) {
    if (std::exchange(librariesChanged_, false)) reply.insert(3, "library:;");
    if (!reply.starts_with("T05")) interrupted_ = false;  // gdb stops for any signal but SIGTRAP
    lastStop_ = reply;
    connection_->send(reply);
  }
  std::optional<emu::Resume> resume;
  while (attached_ && !resume) {
    auto packet = connection_->receive();
    if (!packet) {
      detach();
      break;
    }
    std::optional<std::string> response;
    try {
      response = answer(*packet, resume);
    } catch (const std::exception&) {
      response = "E01";  // a packet we could not read
    }
    if (response && attached_) connection_->send(*response);
    if (packet == "D") detach();
  }
  holding_ = false;
  if (events_.resumed && attached_) events_.resumed();
  return ending() ? endGuestCall() : resume.value_or(emu::Resume::Continue);
}

std::optional<std::string> Stub::answer(const std::string& packet, std::optional<emu::Resume>& resume) {
  if (packet.empty()) return "";
  if (packet == "\x03") {  // gdb thought the phone ran: it stops as soon as it goes on
    interrupted_ = true;
    return std::nullopt;
  }
  if (auto reply = reverse_.answer(packet)) return reply;
  char kind = packet[0];
  std::string rest = packet.substr(1);
  switch (kind) {
    case '?': return lastStop_;
    case 'g': return readRegisters();
    case 'G': writeRegisters(rest); return "OK";
    case 'p': {
      uint32_t n = numbers(rest).at(0);
      if (n < 16) return hexWord(phone_.reg(n));
      if (n == kCpsrNumber) return hexWord(phone_.reg(16));
      return "E00";
    }
    case 'P': {
      size_t equals = rest.find('=');
      uint32_t n = numbers(rest.substr(0, equals)).at(0);
      uint32_t value = wordFromHex(rest, equals + 1);
      if (n < 16) phone_.setReg(n, value);
      else if (n == kCpsrNumber) phone_.setReg(16, value);
      else return "E00";
      return "OK";
    }
    case 'm': return readMemory(rest);
    case 'M': return writeMemory(rest);
    case 'Z':
    case 'z': return breakpoint(packet);
    case 'c':
    case 'C': resume = emu::Resume::Continue; return std::nullopt;
    case 's':
    case 'S': resume = emu::Resume::Step; return std::nullopt;
    case 'H':
    case 'T': return "OK";
    case 'D': return "OK";
    case 'k': kill(); return std::nullopt;
    default: break;
  }
  if (packet.starts_with("qSupported"))
    return std::string("PacketSize=4000;qXfer:features:read+;qXfer:libraries:read+;qXfer:memory-map:read+;"
                       "vContSupported+;ReverseStep+;ReverseContinue+") + (firmware_ ? ";qXfer:exec-file:read+" : "");
  if (packet.starts_with("qXfer:")) return transfer(packet.substr(6));
  if (packet == "qAttached") return "1";
  if (packet == "qC") return "QC1";
  if (packet == "qfThreadInfo") return "m1";
  if (packet == "qsThreadInfo") return "l";
  if (packet.starts_with("qSymbol")) return "OK";
  if (packet.starts_with("qRcmd,")) return monitor(packet.substr(6));
  if (packet == "vCont?") return "vCont;c;C;s;S";
  if (packet.starts_with("vCont;")) {
    bool step = packet.find(";s") != std::string::npos || packet.find(";S") != std::string::npos;
    resume = step ? emu::Resume::Step : emu::Resume::Continue;
    return std::nullopt;
  }
  if (packet.starts_with("vKill")) {
    connection_->send("OK");
    kill();
    return std::nullopt;
  }
  return "";  // not supported
}

std::string Stub::readRegisters() {
  std::string out;
  // Registers 0 to 15, then cpsr, at 8 digits each: 136 digits.
  for (unsigned i = 0; i < 17; ++i) out += hexWord(phone_.reg(i));
  return out;
}

void Stub::writeRegisters(const std::string& hex) {
  // A short packet sets just the registers it holds in full: 20 digits write registers 0 and 1.
  for (unsigned i = 0; i < 17 && 8 * (i + 1) <= hex.size(); ++i) phone_.setReg(i, wordFromHex(hex, 8 * i));
}

// Through the guest memory's bounds checks: an address that is not mapped answers an error.
std::string Stub::readMemory(const std::string& args) {
  auto values = numbers(args);
  // At most 0x800 bytes are read, which makes 4096 hex digits; the debugger sees from the reply's
  // length that it got less than it asked for.
  uint32_t address = values.at(0), length = std::min<uint32_t>(values.at(1), 0x800);
  std::vector<uint8_t> bytes(length);
  if (!phone_.readMemory(address, bytes)) return "E14";
  std::string out;
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

std::string Stub::writeMemory(const std::string& args) {
  auto values = numbers(args);
  size_t colon = args.find(':');
  uint32_t address = values.at(0), length = values.at(1);
  // Compared before the buffer is made, so the length never exceeds the data that came with the
  // packet.
  if (colon == std::string::npos || args.size() - colon - 1 < 2 * size_t(length)) return "E01";
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(std::stoul(args.substr(colon + 1 + 2 * i, 2), nullptr, 16));
  if (!phone_.writeMemory(address, bytes)) return "E14";
  return "OK";
}

// Breakpoints of either kind are checked before each instruction, whatever size the debugger
// gives; watchpoints are the engine's memory hooks over the watched bytes.
std::string Stub::breakpoint(const std::string& packet) {
  bool insert = packet[0] == 'Z';
  char type = packet.at(1);
  auto values = numbers(packet.substr(3));
  uint32_t address = values.at(0), length = values.size() > 1 ? values[1] : 4;
  if (type == '0' || type == '1') {
    phone_.setBreakpoint(address, insert);
    reverse_.noteBreakpoint(address, insert);
    return "OK";
  }
  if (type < '2' || type > '4') return "";
  emu::WatchKind kind = type == '2' ? emu::WatchKind::Write : type == '3' ? emu::WatchKind::Read : emu::WatchKind::Access;
  phone_.setWatchpoint(address, length, kind, insert);
  reverse_.noteWatchpoint(address, length, kind, insert);
  return "OK";
}

std::string Stub::transfer(const std::string& args) {
  std::string document;
  if (args.starts_with("features:read:target.xml:")) document = kTargetXml;
  else if (args.starts_with("libraries:read::")) document = libraryList(phone_.modules());
  else if (args.starts_with("memory-map:read::")) document = memoryMap(phone_.memoryRegions());
  else if (args.starts_with("exec-file:read:") && firmware_) document = firmware_->path().string();
  else return "";
  auto values = numbers(args.substr(args.rfind(':') + 1));
  return documentPart(document, values.at(0), values.at(1));
}

// The command's output goes to gdb's console as it is, in one piece.
std::string Stub::monitor(const std::string& hexLine) {
  std::string line;
  for (size_t at = 0; at + 1 < hexLine.size(); at += 2) line += char(std::stoul(hexLine.substr(at, 2), nullptr, 16));
  monitoring_ = true;
  std::string out;
  try {
    out = monitorCommand(phone_, line, betweenInputs_);
  } catch (const std::exception& e) {
    out = std::string("monitor ") + line + ": " + e.what() + "\n";
  }
  monitoring_ = false;
  console(out);
  return "OK";
}

}  // namespace phonesim::gdb

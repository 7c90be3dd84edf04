#include "phonesim/gdb/stub.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace phonesim::gdb {
namespace {

constexpr unsigned kCpsrNumber = 25;  // the core registers' feature numbers cpsr 25

constexpr const char* kTargetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>arm</architecture>
  <osabi>none</osabi>
  <feature name="org.gnu.gdb.arm.core">
    <reg name="r0" bitsize="32"/><reg name="r1" bitsize="32"/><reg name="r2" bitsize="32"/>
    <reg name="r3" bitsize="32"/><reg name="r4" bitsize="32"/><reg name="r5" bitsize="32"/>
    <reg name="r6" bitsize="32"/><reg name="r7" bitsize="32"/><reg name="r8" bitsize="32"/>
    <reg name="r9" bitsize="32"/><reg name="r10" bitsize="32"/><reg name="r11" bitsize="32"/>
    <reg name="r12" bitsize="32"/><reg name="sp" bitsize="32" type="data_ptr"/>
    <reg name="lr" bitsize="32"/><reg name="pc" bitsize="32" type="code_ptr"/>
    <reg name="cpsr" bitsize="32" regnum="25"/>
  </feature>
</target>
)";

std::string hexWord(uint32_t value) {  // target byte order
  char text[9];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xFF, (value >> 8) & 0xFF,
                (value >> 16) & 0xFF, value >> 24);
  return text;
}

uint32_t wordFromHex(const std::string& hex, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | uint32_t(std::stoul(hex.substr(at + 2 * i, 2), nullptr, 16));
  return value;
}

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

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

Stub::Stub(core::PhoneCore& phone, std::unique_ptr<Connection> connection, std::function<void()> resumed)
    : phone_(phone),
      connection_(std::move(connection)),
      resumed_(std::move(resumed)),
      self_(std::make_shared<Stub*>(this)),
      reverse_(phone, [this](const std::string& text) { console(text); },
               [this] { return connection_->readable() && connection_->receive() == std::optional<std::string>("\x03"); }) {
  phone_.attachDebugger(this);
  phone_.onModulesChanged([self = self_] {
    if (*self) (*self)->modulesChanged();
  });
  holdOutsideGuest("");
  // The debugger reads the symbols of the images it is told of only at a library stop: the
  // first time it lets the phone go on, the modules loaded already are such news.
  if (attached_ && !phone_.modules().empty()) holdOutsideGuest("T05library:;thread:1;");
}

Stub::~Stub() {
  *self_ = nullptr;
  detach();
}

emu::Resume Stub::stopped(const emu::Stop& stop) { return hold(stopReply(stop)); }

bool Stub::interruptPending() { return attached_ && !holding_ && connection_->readable(); }

void Stub::poll() {
  if (interruptPending()) holdOutsideGuest("T02thread:1;");
}

void Stub::exited(int status) {
  if (!attached_) return;
  char reply[8];
  std::snprintf(reply, sizeof reply, "W%02x", status & 0xFF);
  connection_->send(reply);
  detach();
}

void Stub::modulesChanged() {
  if (attached_ && !holding_) holdOutsideGuest("T05library:;thread:1;");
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
  connection_.reset();
}

void Stub::holdOutsideGuest(const std::string& reply) {
  if (hold(reply) == emu::Resume::Step && attached_) phone_.stepNext();
}

emu::Resume Stub::hold(const std::string& reply) {
  holding_ = true;
  if (!reply.empty()) {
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
  if (resumed_) resumed_();
  return resume.value_or(emu::Resume::Continue);
}

std::optional<std::string> Stub::answer(const std::string& packet, std::optional<emu::Resume>& resume) {
  if (packet.empty() || packet == "\x03") return packet.empty() ? std::optional<std::string>("") : std::nullopt;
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
    case 'k':
      killed_ = true;
      detach();
      return std::nullopt;
    default: break;
  }
  if (packet.starts_with("qSupported"))
    return "PacketSize=4000;qXfer:features:read+;qXfer:libraries:read+;vContSupported+;ReverseStep+;ReverseContinue+";
  if (packet.starts_with("qXfer:")) return transfer(packet.substr(6));
  if (packet == "qAttached") return "1";
  if (packet == "qC") return "QC1";
  if (packet == "qfThreadInfo") return "m1";
  if (packet == "qsThreadInfo") return "l";
  if (packet.starts_with("qSymbol")) return "OK";
  if (packet == "vCont?") return "vCont;c;C;s;S";
  if (packet.starts_with("vCont;")) {
    bool step = packet.find(";s") != std::string::npos || packet.find(";S") != std::string::npos;
    resume = step ? emu::Resume::Step : emu::Resume::Continue;
    return std::nullopt;
  }
  if (packet.starts_with("vKill")) {
    killed_ = true;
    connection_->send("OK");
    detach();
    return std::nullopt;
  }
  return "";  // not supported
}

std::string Stub::readRegisters() {
  std::string out;
  for (unsigned i = 0; i < 17; ++i) out += hexWord(phone_.reg(i));
  return out;
}

void Stub::writeRegisters(const std::string& hex) {
  for (unsigned i = 0; i < 17 && 8 * (i + 1) <= hex.size(); ++i) phone_.setReg(i, wordFromHex(hex, 8 * i));
}

// Through the guest memory's bounds checks: an address that is not mapped answers an error.
std::string Stub::readMemory(const std::string& args) {
  auto values = numbers(args);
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
  size_t range;
  if (args.starts_with("features:read:target.xml:")) {
    document = kTargetXml;
    range = args.rfind(':') + 1;
  } else if (args.starts_with("libraries:read::")) {
    document = libraryList();
    range = args.rfind(':') + 1;
  } else {
    return "";
  }
  auto values = numbers(args.substr(range));
  size_t offset = values.at(0), length = values.at(1);
  if (offset >= document.size()) return "l";
  std::string chunk = document.substr(offset, length);
  return (offset + chunk.size() >= document.size() ? "l" : "m") + chunk;
}

// Every loaded module image, with the address its first segment was loaded at.
std::string Stub::libraryList() {
  std::string out = "<library-list>";
  for (const core::ModuleView& module : phone_.modules()) {
    std::error_code error;
    auto path = std::filesystem::absolute(module.path, error);
    char address[16];
    std::snprintf(address, sizeof address, "0x%x", module.base);
    out += "<library name=\"" + xmlEscaped(error ? module.path : path.string()) + "\"><segment address=\"" +
           address + "\"/></library>";
  }
  return out + "</library-list>";
}

}  // namespace phonesim::gdb

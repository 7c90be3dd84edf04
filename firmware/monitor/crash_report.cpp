#include "firmware/monitor/crash_report.h"
#include "firmware/logic/state_io.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "emulator/cpu.h"
#include "emulator/disassembly.h"
#include "emulator/memory_map.h"
#include "emulator/guest_memory.h"
#include "firmware/kernel/modules.h"
#include "firmware/logic/hex.h"
#include "firmware/monitor/trace_record.h"

namespace fw {
namespace {

constexpr size_t kMaxFrames = 16;  // distinct frames; a recursion's repeats count as one
constexpr uint32_t kOverflowZone = 0x10000;  // how far below the stack an overflow leaves sp
constexpr uint32_t kThumbBit = 1u << 5;  // in cpsr
constexpr const char* kRegisterNames[17] = {"r0", "r1", "r2",  "r3",  "r4", "r5", "r6", "r7", "r8",
                                            "r9", "r10", "r11", "r12", "sp", "lr", "pc", "cpsr"};

const char* describeKind(emu::FaultKind kind) {
  switch (kind) {
    case emu::FaultKind::Read: return "read";
    case emu::FaultKind::Write: return "write";
    case emu::FaultKind::Jump: return "jump";
    case emu::FaultKind::Undefined: return "undefined instruction";
    case emu::FaultKind::StackOverflow: return "stack overflow";
    case emu::FaultKind::Watchdog: return "runaway loop";
    case emu::FaultKind::Service: return "bad service call";
  }
  return "fault";
}

// Whether the instruction before a return address is a call: BL or BLX in Thumb code (odd
// address), BL or BLX in ARM code.
bool followsCall(const emu::GuestMemory& memory, uint32_t address) {
  try {
    if (address & 1) {
      // Bit 0 only marks Thumb state; the call's last halfword lies 2 bytes before the cleared
      // address.
      uint32_t at = address & ~1u;
      uint16_t last = memory.read16(at - 2);
      // In order: second half of BL, second half of BLX to a label, and BLX to a register. For
      // example 0x4798, BLX r3, masks to 0x4780.
      return (last & 0xF800) == 0xF800 || (last & 0xF800) == 0xE800 || (last & 0xFF87) == 0x4780;
    }
    uint32_t word = memory.read32(address - 4);
    // The first test ignores the condition bits, so a conditional BL counts as well.
    return (word & 0x0F000000) == 0x0B000000 || (word & 0xFE000000) == 0xFA000000 ||
           (word & 0x0FFFFFF0) == 0x012FFF30;
  } catch (const emu::GuestAccessError&) {
    // A candidate whose preceding bytes cannot be read is no return address; the scan goes on.
    return false;
  }
}

// A name from a module image or file as the report shows it: spaces and control characters (C0,
// DEL, and C1 as UTF-8) as \xNN, so a hostile image can neither write escape sequences or lines
// of its own into a terminal that shows the report nor split one frame into several.
std::string shownName(std::string_view name) {
  std::string out;
  auto escaped = [&](unsigned char byte) {
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    out += code;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    auto byte = static_cast<unsigned char>(name[i]);
    auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      escaped(byte);
      escaped(next);
      ++i;
    } else if (byte <= 0x20 || byte == 0x7F) {
      escaped(byte);
    } else {
      out += char(byte);
    }
  }
  return out;
}

std::string located(const Module& module, uint32_t address) {
  std::string name = module.image.describe(address & ~1u);
  return name.empty() ? hex32(address) : shownName(name);
}

// "draw+1A" gives "draw"; a name without a plus sign stays whole.
std::string functionOf(const std::string& frame) { return frame.substr(0, frame.find('+')); }

// What a pc outside the module's code points at.
std::string wildPlace(const emu::GuestMemory& memory, ModuleTable& modules, uint32_t pc) {
  namespace map = emu::map;
  auto within = [&](uint32_t base, uint32_t size) { return pc >= base && pc - base < size; };
  if (!memory.contains(pc & ~1u, 2)) return "unmapped memory";
  if (Module* old = modules.at(pc & ~1u, true); old && !old->alive) return "the code of unloaded " + shownName(old->name);
  if (within(map::kRomBase, map::kRomSize)) return "the firmware's ROM";
  if (within(map::kFirmwareRamBase, map::kFirmwareRamSize)) return "firmware RAM";
  if (within(map::kHeapBase, map::kHeapSize)) return "heap data";
  if (within(map::kStackBase, map::kStackSize)) return "the stack";
  return "a phone data area";
}

// The name of the service whose ROM stub holds pc, if any.
const char* serviceAt(const ServiceNames& services, uint32_t pc) {
  namespace map = emu::map;
  uint32_t offset = pc - map::kStubBase;
  return offset < 8 * map::kStubCount ? services(offset / 8) : nullptr;
}

constexpr size_t kMaxCycle = 4;  // the longest run of frames that mutual recursion repeats

// Frames as shown: a run of return addresses (one for plain recursion, a few for mutual
// recursion) and how many times it repeats back to back.
struct Frame {
  std::vector<uint32_t> addresses;
  std::vector<std::string> names;
  unsigned repeats = 1;
};

class FrameNamer {
 public:
  FrameNamer(const emu::GuestMemory& memory, ModuleTable& modules, const Module& guilty)
      : memory_(memory), live_(modules.alive()), guilty_(guilty) {
    std::sort(live_.begin(), live_.end(), [](const Module* a, const Module* b) { return a->base() < b->base(); });
  }

  // Whether address is a return address: in a live module's code, right after a call.
  bool returns(uint32_t address) const { return codeAt(address) && followsCall(memory_, address); }

  // A return address as "symbol+0x…", with "Name:" before it in another module's code.
  std::string name(uint32_t address) const {
    const Module* module = codeAt(address);
    if (!module || module == &guilty_) return located(guilty_, address);
    return shownName(module->name) + ":" + located(*module, address);
  }

  // The return addresses on the stack from sp up; from the stack's bottom when sp ran just past
  // it. Any other stack pointer outside the stack gives none: nothing else is read as a stack.
  // Only the frames shown are named, so a deep stack costs one look at each word.
  std::vector<uint32_t> onStack(uint32_t sp) const {
    namespace map = emu::map;
    std::vector<uint32_t> found;
    if (sp < map::kStackBase && map::kStackBase - sp <= kOverflowZone) sp = map::kStackBase;
    if (sp < map::kStackBase || sp >= map::kStackTop) return found;
    for (uint32_t at = (sp + 3) & ~3u; at + 4 <= map::kStackTop; at += 4) {
      if (!memory_.contains(at, 4)) continue;
      uint32_t word = memory_.read32(at);
      if ((!found.empty() && found.back() == word) || returns(word)) found.push_back(word);
    }
    return found;
  }

 private:
  // The live module whose image holds address: a look-up per word of a deep stack, however many
  // modules are loaded.
  const Module* codeAt(uint32_t address) const {
    address &= ~1u;
    auto after = std::upper_bound(live_.begin(), live_.end(), address,
                                  [](uint32_t at, const Module* m) { return at < m->base(); });
    return after != live_.begin() && (*std::prev(after))->contains(address) ? *std::prev(after) : nullptr;
  }

  const emu::GuestMemory& memory_;
  std::vector<Module*> live_;  // by base
  const Module& guilty_;
};

// How many times the run of `length` addresses at `from` repeats back to back.
unsigned repeatsOf(const std::vector<uint32_t>& addresses, size_t from, size_t length) {
  unsigned repeats = 1;
  for (size_t next = from + length; next + length <= addresses.size(); next += length, ++repeats)
    if (!std::equal(addresses.begin() + from, addresses.begin() + from + length, addresses.begin() + next)) break;
  return repeats;
}

// Return addresses as frames, each recursion folded into one frame with its count (the shortest
// run that covers the most), at most kMaxFrames of them.
std::vector<Frame> folded(const FrameNamer& names, const std::vector<uint32_t>& addresses) {
  std::vector<Frame> frames;
  for (size_t at = 0; at < addresses.size() && frames.size() < kMaxFrames;) {
    size_t length = 1;
    unsigned repeats = repeatsOf(addresses, at, 1);
    for (size_t cycle = 2; cycle <= kMaxCycle; ++cycle) {
      unsigned times = repeatsOf(addresses, at, cycle);
      if (times > 1 && times * cycle > repeats * length) length = cycle, repeats = times;
    }
    Frame frame{{addresses.begin() + at, addresses.begin() + at + length}, {}, repeats};
    for (uint32_t address : frame.addresses) frame.names.push_back(names.name(address));
    frames.push_back(std::move(frame));
    at += length * repeats;
  }
  return frames;
}

// The pc's frame, then its caller as lr names it when the function at pc has not saved lr on the
// stack (a leaf function, or a wild pc) and lr lies in another function, then the return
// addresses found on the stack.
std::vector<Frame> backtrace(const FrameNamer& names, Frame top, bool wild, uint32_t lr, uint32_t sp) {
  std::vector<uint32_t> stack = names.onStack(sp);
  if (names.returns(lr) && (wild || functionOf(names.name(lr)) != functionOf(top.names[0])) &&
      (stack.empty() || stack[0] != lr))
    stack.insert(stack.begin(), lr);
  std::vector<Frame> frames{std::move(top)};
  for (Frame& frame : folded(names, stack)) {
    if (frames.size() == kMaxFrames) break;
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::string shown(const Frame& frame) {
  std::string run;
  for (const std::string& name : frame.names) run += (run.empty() ? "" : " ") + name;
  if (frame.repeats == 1) return run;
  if (frame.names.size() > 1) run = "(" + run + ")";
  return run + " \u00D7" + std::to_string(frame.repeats);
}

}  // namespace

CrashReport makeCrashReport(emu::GuestMemory& memory, const ServiceNames& services, ModuleTable& modules,
                            const Module* guilty, const emu::Fault& fault, const std::string& reason) {
  CrashReport report;
  report.what = describeKind(fault.kind);
  report.reason = reason;
  report.pc = fault.pc;
  report.address = fault.address;
  report.regs = fault.regs;
  // The firmware finds some faults itself (a bad pointer in the module's data, too many calls at
  // one instant): no guest code ran, and there are no registers to read a place or a stack from.
  bool caught = fault.regs[16] != 0;
  if (caught) report.instruction = emu::describeInstruction(memory, fault.pc, fault.regs[16] & kThumbBit);
  if (!guilty) return report;
  report.module = shownName(guilty->name);
  uint32_t lr = fault.regs[14];
  if (guilty->contains(fault.pc)) {
    report.symbol = located(*guilty, fault.pc);
  } else if (const char* service = serviceAt(services, fault.pc)) {
    report.symbol = service;  // the stub a service call faulted in
  } else if (caught) {
    report.wild = wildPlace(memory, modules, fault.pc);
    // A call into an unloaded image still names the dead code it reached.
    if (Module* old = modules.at(fault.pc & ~1u, true); old && !old->alive) report.symbol = located(*old, fault.pc);
  }
  FrameNamer names(memory, modules, *guilty);
  Frame top{{fault.pc}, {report.symbol.empty() ? hex32(fault.pc) : report.symbol}};
  std::vector<Frame> frames;
  if (caught) frames = backtrace(names, top, !report.wild.empty(), lr, fault.regs[13]);
  else if (!report.symbol.empty()) frames.push_back(top);
  for (const Frame& frame : frames) report.backtrace.push_back(shown(frame));
  if (frames.size() > 1) report.caller = frames[1].names[0];
  else if (guilty->contains(lr & ~1u)) report.caller = located(*guilty, lr);
  else report.caller = !caught || lr == emu::map::kReturnTrap ? "firmware" : hex32(lr);
  for (uint32_t number : guilty->lastServices()) {
    const char* service = services(number);
    report.calls.push_back(service ? service : hex32(number));
  }
  return report;
}

std::string CrashReport::text() const {
  std::string out = "Guest fault in " + (module.empty() ? std::string("firmware") : module) + ": " +
                    what + " (" + reason + ")";
  out += "\n  address: " + hex32(address);
  out += "\n  pc:      " + hex32(pc) + (symbol.empty() ? "" : " " + symbol) +
         (wild.empty() ? "" : " (wild: " + wild + ", outside " + module + "'s code)");
  if (!instruction.empty()) out += "\n  instr:   " + instruction;
  out += "\n  caller:  " + (caller.empty() ? std::string("?") : caller);
  if (regs[16] == 0) out += "\n  registers: none (the firmware found the fault, not the CPU)";
  for (unsigned i = 0; i < regs.size() && regs[16] != 0; ++i) {
    if (i % 4 == 0) out += "\n ";
    char cell[24];
    std::snprintf(cell, sizeof cell, " %-4s %08X", kRegisterNames[i], regs[i]);
    out += cell;
  }
  if (!backtrace.empty()) {
    out += "\n  backtrace:";
    for (auto& frame : backtrace) out += " " + frame;
  }
  if (!calls.empty()) {
    out += "\n  last calls:";
    for (auto& call : calls) out += " " + call;
  }
  return out;
}

void CrashReport::traceFields(TraceRecord& record) const {
  auto textOrNull = [&](const std::string& text) {
    if (text.empty()) record.value(nullptr);
    else record.value(text);
  };
  auto list = [&](const std::vector<std::string>& items) {
    record.openArray();
    for (auto& item : items) record.value(item);
    record.closeArray();
  };
  record.key("module");
  textOrNull(module);
  record.field("pc", pc).key("symbol");
  textOrNull(symbol);
  record.field("addr", address).field("reason", reason).field("what", what).field("caller", caller);
  record.key("regs").openObject();
  for (unsigned i = 0; i < regs.size(); ++i) record.key(kRegisterNames[i]).hex(regs[i]);
  record.closeObject();
  record.key("wild");
  textOrNull(wild);
  record.key("instruction");
  textOrNull(instruction);
  record.key("backtrace");
  list(backtrace);
  record.key("calls");
  list(calls);
  record.field("report", text());
}

namespace {

void saveTexts(StateWriter& out, const std::vector<std::string>& texts) {
  out.count(texts.size());
  for (const std::string& text : texts) out.text(text);
}

std::vector<std::string> loadTexts(StateReader& in) {
  std::vector<std::string> texts(in.count(4));
  for (std::string& text : texts) text = in.text();
  return texts;
}

}  // namespace

void saveCrashReport(StateWriter& out, const CrashReport& report) {
  out.text(report.module);
  out.text(report.what);
  out.text(report.reason);
  out.u32(report.pc);
  out.u32(report.address);
  out.text(report.symbol);
  out.text(report.wild);
  out.text(report.instruction);
  out.text(report.caller);
  for (uint32_t reg : report.regs) out.u32(reg);
  saveTexts(out, report.backtrace);
  saveTexts(out, report.calls);
}

CrashReport loadCrashReport(StateReader& in) {
  CrashReport report;
  report.module = in.text();
  report.what = in.text();
  report.reason = in.text();
  report.pc = in.u32();
  report.address = in.u32();
  report.symbol = in.text();
  report.wild = in.text();
  report.instruction = in.text();
  report.caller = in.text();
  for (uint32_t& reg : report.regs) reg = in.u32();
  report.backtrace = loadTexts(in);
  report.calls = loadTexts(in);
  return report;
}

}  // namespace fw

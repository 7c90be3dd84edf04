#include "firmware/monitor/crash_report.h"
#include "firmware/logic/state_io.h"

#include <cstdio>

#include "emulator/cpu.h"
#include "emulator/memory_map.h"
#include "emulator/guest_memory.h"
#include "firmware/kernel/modules.h"
#include "firmware/logic/hex.h"
#include "firmware/monitor/trace_record.h"
#include "firmware/services/registry.h"

namespace fw {
namespace {

constexpr size_t kMaxFrames = 16;
constexpr uint32_t kMaxStackWords = 4096;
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
      uint32_t at = address & ~1u;
      uint16_t last = memory.read16(at - 2);
      return (last & 0xF800) == 0xF800 || (last & 0xF800) == 0xE800 || (last & 0xFF87) == 0x4780;
    }
    uint32_t word = memory.read32(address - 4);
    return (word & 0x0F000000) == 0x0B000000 || (word & 0xFE000000) == 0xFA000000 ||
           (word & 0x0FFFFFF0) == 0x012FFF30;
  } catch (const emu::GuestAccessError&) {
    return false;
  }
}

std::string located(const Module& module, uint32_t address) {
  std::string name = module.image.describe(address & ~1u);
  return name.empty() ? hex32(address) : name;
}

std::string functionOf(const std::string& frame) { return frame.substr(0, frame.find('+')); }

// The pc's function, then its caller as lr names it when that lies in another function (a leaf
// function keeps its return address there), then the return addresses found on the stack.
std::vector<std::string> backtrace(emu::GuestMemory& memory, const Module& module, uint32_t pc,
                                   uint32_t lr, uint32_t sp) {
  std::vector<std::string> frames{located(module, pc)};
  if (module.contains(lr & ~1u) && followsCall(memory, lr) &&
      functionOf(located(module, lr)) != functionOf(frames[0]))
    frames.push_back(located(module, lr));
  uint32_t end = std::min<uint64_t>(emu::map::kStackTop, uint64_t(sp) + 4 * kMaxStackWords);
  for (uint32_t at = (sp + 3) & ~3u; at + 4 <= end && frames.size() < kMaxFrames; at += 4) {
    if (!memory.contains(at, 4)) continue;
    uint32_t word = memory.read32(at);
    if (!module.contains(word & ~1u) || !followsCall(memory, word)) continue;
    std::string frame = located(module, word);
    if (frame != frames.back()) frames.push_back(frame);
  }
  return frames;
}

}  // namespace

CrashReport makeCrashReport(emu::GuestMemory& memory, const Registry& services, const Module* guilty,
                            const emu::Fault& fault, const std::string& reason) {
  CrashReport report;
  report.what = describeKind(fault.kind);
  report.reason = reason;
  report.pc = fault.pc;
  report.address = fault.address;
  report.regs = fault.regs;
  report.blockStart = fault.blockStart;
  if (!guilty) return report;
  report.module = guilty->name;
  if (guilty->contains(fault.pc)) {
    report.symbol = located(*guilty, fault.pc);
    report.backtrace = backtrace(memory, *guilty, fault.pc, fault.regs[14], fault.regs[13]);
  }
  uint32_t lr = fault.regs[14];
  if (guilty->contains(lr & ~1u)) report.caller = located(*guilty, lr);
  else if (report.backtrace.size() > 1) report.caller = report.backtrace[1];
  else report.caller = lr == emu::map::kReturnTrap ? "firmware" : hex32(lr);
  for (uint32_t number : guilty->lastServices()) {
    const ServiceInfo* service = services.find(number);
    report.calls.push_back(service ? service->name : hex32(number));
  }
  return report;
}

std::string CrashReport::text() const {
  std::string out = "Guest fault in " + (module.empty() ? std::string("firmware") : module) + ": " +
                    what + " (" + reason + ")";
  out += "\n  address: " + hex32(address);
  out += "\n  pc:      " + hex32(pc) + (symbol.empty() ? "" : " " + symbol) +
         (blockStart ? " (start of the block that faulted; --gdb shows the instruction)" : "");
  out += "\n  caller:  " + (caller.empty() ? std::string("?") : caller);
  for (unsigned i = 0; i < regs.size(); ++i) {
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
  out.boolean(report.blockStart);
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
  report.blockStart = in.boolean();
  report.caller = in.text();
  for (uint32_t& reg : report.regs) reg = in.u32();
  report.backtrace = loadTexts(in);
  report.calls = loadTexts(in);
  return report;
}

}  // namespace fw

// Crash reports of faults that are hard to report: a pc outside the module, deep and mutual
// recursion, a garbage stack pointer, a call from another module. Each is checked on the report's
// text, as `phonesim run` prints it, on both CPU engines.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <tuple>

#include "emulator/cpu.h"
#include "emulator/memory_map.h"
#include "tests/applets/applet_fixture.h"

namespace {

namespace map = emu::map;

// Declared ahead because the types depend on each other: a ReportCase holds a Provoke, which takes
// the fixture, and the fixture is parameterised by ReportCase.
class CrashReportTest;
using Provoke = std::function<void(CrashReportTest&)>;

// One way to fault and what its report must say. The patterns are regular expressions tried on one
// line at a time, so ^ and $ mean the ends of a report line, and their order in the lists doesn't
// matter.
struct ReportCase {
  const char* what;
  Provoke provoke;                  // makes the probe fault once
  std::vector<const char*> lines;   // each matches a line of the report
  std::vector<const char*> absent;  // none matches a line
  // GoogleTest finds this when it prints a parameter, so a failure shows the case's name.
  friend void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.what; }
};

// Runs one case on one engine. The helpers are public, the inherited ones through using
// declarations, because the provoke functions are lambdas and free functions outside the class.
class CrashReportTest : public applet_test::AppletTest,
                        public ::testing::WithParamInterface<std::tuple<ReportCase, emu::Engine>> {
 protected:
  // The default engine is shared by the whole process: the old value is saved before it is
  // replaced, and the destructor puts it back so that later tests don't inherit this case's
  // engine.
  CrashReportTest() : engineBefore_(emu::defaultEngine()) { emu::setDefaultEngine(std::get<1>(GetParam())); }
  ~CrashReportTest() override { emu::setDefaultEngine(engineBefore_); }

 public:
  // Calls a function of the probe that faults.
  void faultIn(fw::ModuleId probe, const std::string& function, uint32_t arg = 0) {
    // The exception ends here, so provoke returns normally and the test can go on to read the
    // report.
    EXPECT_THROW(call(probe, function, {arg}), std::runtime_error) << function << " did not fault";
  }
  // Starts the probe on first use and answers the same instance afterwards, with 0 standing for
  // not started. Cases that need two instances, or another applet, call start themselves.
  fw::ModuleId probe() { return probe_ ? probe_ : probe_ = start("CrashProbe"); }
  using AppletTest::call;
  using AppletTest::phone;
  using AppletTest::start;
  using AppletTest::symbolOf;

 private:
  emu::Engine engineBefore_;
  fw::ModuleId probe_ = 0;
};

// Splits at newlines and drops them; a final newline adds no empty line at the end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A search, not a full match: a pattern without anchors, such as "instr:", may match anywhere in a
// line. The patterns' literal brackets, parentheses and plus signs must therefore be escaped.
bool anyLineMatches(const std::vector<std::string>& lines, const char* pattern) {
  std::regex regex(pattern);
  for (auto& line : lines)
    if (std::regex_search(line, regex)) return true;
  return false;
}

TEST_P(CrashReportTest, NamesWhereTheFaultWasAndHowItGotThere) {
  const ReportCase& c = std::get<0>(GetParam());
  c.provoke(*this);
  // Must stop the test when it fails, since the next line reads element 0.
  ASSERT_EQ(phone().crashReports().size(), 1u);
  std::string text = phone().crashReports()[0].text();
  std::vector<std::string> lines = linesOf(text);
  for (const char* pattern : c.lines) EXPECT_TRUE(anyLineMatches(lines, pattern)) << pattern << "\n" << text;
  for (const char* pattern : c.absent) EXPECT_FALSE(anyLineMatches(lines, pattern)) << pattern << "\n" << text;
  // The trace's record carries the same report.
  auto faults = records("fault");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0]["report"], text);
}

void jumpTo(uint32_t address, CrashReportTest& t) { t.faultIn(t.probe(), "jumpTo", address); }
// Answers a function that keeps its own copy of sp, so it can be stored in the table and run
// later. The load follows two 2-byte Thumb instructions, which is why the fault is expected at
// loadWithStack+0x4.
Provoke stackAt(uint32_t sp) {
  return [sp](CrashReportTest& t) { t.faultIn(t.probe(), "loadWithStack", sp); };
}
// What the garbage stack pointers leave: the pc's frame alone, the firmware as caller.
const std::vector<const char*> kPcFrameOnly = {"^  backtrace: loadWithStack\\+0x4$", "^  caller:  firmware$"};

const ReportCase kCases[] = {
    {"WildJumpIntoUnmappedMemory", [](auto& t) { jumpTo(0x100, t); },
     {"^Guest fault in CrashProbe: jump \\(jump to unmapped memory\\)$",
      "^  pc:      0x00000100 \\(wild: unmapped memory, outside CrashProbe's code\\)$", "^  caller:  jumpTo\\+0xA$",
      "^  backtrace: 0x00000100 jumpTo\\+0xA$"},
     {"instr:"}},
    {"WildJumpIntoTheRomInArmState", [](auto& t) { jumpTo(map::kRomBase + 0x800, t); },
     {"^  pc:      0x10000800 \\(wild: the firmware's ROM, outside CrashProbe's code\\)$",
      "^  instr:   ARM E7FFDEFE trap$", "^  backtrace: 0x10000800 jumpTo\\+0xA$"},
     {}},
    {"WildJumpIntoTheRomInThumbState", [](auto& t) { jumpTo(map::kRomBase + 0x801, t); },
     {"^  pc:      0x10000800 \\(wild: the firmware's ROM", "^  instr:   Thumb DEFE trap$",
      "^  backtrace: 0x10000800 jumpTo\\+0xA$"},
     {}},
    {"WildJumpIntoAWordNoDisassemblerKnows",
     [](auto& t) {
       // The block belongs to the firmware, so the pc lands in heap data outside the module's
       // code. Its address is passed with bit 0 clear, which makes the word run as ARM.
       uint32_t data = t.phone().heap().allocate(8, fw::kFirmware);
       t.phone().memory().write32(data, 0x906FFBFD);  // an LDRD of r15 and r16, executed as undefined
       jumpTo(data, t);
     },
     {"^Guest fault in CrashProbe: undefined instruction ",
      "^  pc:      0x12[0-9A-F]{6} \\(wild: heap data, outside CrashProbe's code\\)$", "^  instr:   ARM 906FFBFD$"},
     {}},
    // Zeroed memory never branches: the JIT cuts it into blocks, and it runs off the heap's end.
    {"WildJumpIntoZeroedMemoryInThumbState", [](auto& t) { jumpTo(map::kHeapBase + 0x380001, t); },
     {"^Guest fault in CrashProbe: jump \\(jump to unmapped memory\\)$",
      "^  pc:      0x12400000 \\(wild: unmapped memory, outside CrashProbe's code\\)$"},
     {}},
    {"WildJumpIntoZeroedMemoryInArmState", [](auto& t) { jumpTo(map::kHeapBase + 0x380000, t); },
     {"^Guest fault in CrashProbe: jump \\(jump to unmapped memory\\)$",
      "^  pc:      0x12400000 \\(wild: unmapped memory, outside CrashProbe's code\\)$"},
     {}},
    {"DeepRecursion", [](auto& t) { t.faultIn(t.probe(), "descend", 37); },
     {"^Guest fault in CrashProbe: read \\(read of unmapped memory\\)$", "^  address: 0x00000044$",
      "^  pc:      0x12[0-9A-F]{6} descend\\+0x10$", "^  instr:   Thumb 6818 ldr r0, \\[r3\\]$",
      "^  caller:  descend\\+0x1C$", "^  backtrace: descend\\+0x10 descend\\+0x1C \u00D737$"},
     {"\\(wild:"}},
    {"MutualRecursion", [](auto& t) { t.faultIn(t.probe(), "even", 20); },
     {"^  caller:  odd\\+0xC$", "^  backtrace: even\\+0x10 \\(odd\\+0xC even\\+0x1C\\) \u00D710$"},
     {}},
    {"RecursionWithoutEnd", [](auto& t) { t.faultIn(t.probe(), "descend", 1u << 30); },
     {"^Guest fault in CrashProbe: stack overflow ", "^  backtrace: descend descend\\+0x1C \u00D7[0-9]{5}$"},
     {}},
    {"BadLoadInALeafFunction", [](auto& t) { t.faultIn(t.probe(), "loadBad"); },
     {"^  pc:      0x12[0-9A-F]{6} loadBad\\+0x6$", "^  instr:   Thumb 6818 ldr r0, \\[r3\\]$",
      "^  caller:  firmware$", "^  backtrace: loadBad\\+0x6$"},
     {}},
    {"StackPointerThatWrapsAround", stackAt(0xFFFFFFFE), kPcFrameOnly, {}},
    {"StackPointerAtTheRom", stackAt(map::kRomBase), kPcFrameOnly, {}},
    {"StackPointerIntoTheHeap", stackAt(map::kHeapBase), kPcFrameOnly, {}},
    {"StackPointerPastTheStack", stackAt(map::kStackTop), kPcFrameOnly, {}},
    {"CalledFromAnotherModule",
     [](auto& t) {
       // Two instances of one applet share a name but not their code. The fault belongs to the
       // callee, so the caller's frame carries the prefix CrashProbe: to mark it as another
       // module's.
       fw::ModuleId caller = t.start("CrashProbe"), callee = t.start("CrashProbe");
       t.faultIn(caller, "callOther", t.symbolOf(callee, "loadBad"));
     },
     {"^  pc:      0x12[0-9A-F]{6} loadBad\\+0x6$", "^  caller:  CrashProbe:callOther\\+0x[0-9A-F]+$",
      "^  backtrace: loadBad\\+0x6 CrashProbe:callOther\\+0x[0-9A-F]+$"},
     {}},
    {"CallIntoAnUnloadedModule",
     [](auto& t) {
       fw::ModuleId caller = t.start("CrashProbe"), gone = t.start("CrashProbe");
       // The address is taken while the module is still loaded and used after it is gone. The
       // fault then counts against the caller, so callOther appears without a module prefix,
       // unlike in the case above.
       uint32_t function = t.symbolOf(gone, "loadBad");
       t.phone().unload(*t.phone().modules().find(gone));
       t.faultIn(caller, "callOther", function);
     },
     {"^Guest fault in CrashProbe: jump \\(call into unloaded module CrashProbe ",
      "^  pc:      0x12[0-9A-F]{6} loadBad \\(wild: the code of unloaded CrashProbe, outside CrashProbe's code\\)$",
      "^  instr:   Thumb DEFE trap$", "^  backtrace: loadBad callOther\\+0x[0-9A-F]+$"},
     {}},
    {"EscapeSequencesInAName", [](auto& t) { t.faultIn(t.probe(), "escapes\x1b]0;title\x07\x1b[2J fake"); },
     {"^  pc:      0x12[0-9A-F]{6} escapes\\\\x1B\\]0;title\\\\x07\\\\x1B\\[2J\\\\x20fake\\+0x[0-9A-F]+$",
      "^  backtrace: escapes\\\\x1B\\]0;title\\\\x07\\\\x1B\\[2J\\\\x20fake\\+0x[0-9A-F]+$"},
     {"\x1b", "\x07"}},
    {"BadServiceCall", [](auto& t) { t.faultIn(t.start("HostileProbe"), "doubleFree"); },
     {"^Guest fault in HostileProbe: bad service call \\(MemFree of ", "^  pc:      0x12[0-9A-F]{6} MemFree$",
      "^  instr:   ARM EF000104 svc #0x104$", "^  caller:  doubleFree\\+0x[0-9A-F]+$",
      "^  backtrace: MemFree doubleFree\\+0x[0-9A-F]+$"},
     {"\\(wild:"}},
    {"BadServiceCallThroughTheRomStub", [](auto& t) { t.faultIn(t.probe(), "freeThroughRom"); },
     {"^  pc:      0x1000[0-9A-F]{4} MemFree$", "^  instr:   ARM EF000104 svc #0x104$",
      "^  backtrace: MemFree freeThroughRom\\+0x[0-9A-F]+$"},
     {"\\(wild:"}},
    {"FoundByTheFirmware",
     [](auto& t) {
       // This call is expected to return, so faultIn would fail here. The fault comes in the next
       // step, when the firmware itself meets the bad pointer; no guest instruction is at fault,
       // so the report must have no registers, instruction or backtrace.
       t.call(t.start("HostileProbe"), "wildPage", {});
       t.phone().about("WildPage");
     },
     {"^Guest fault in HostileProbe: bad service call \\(bad pointer in the module's data: ",
      "^  registers: none \\(the firmware found the fault, not the CPU\\)$", "^  caller:  firmware$"},
     {"\\(wild:", "instr:", "^  r0 ", "backtrace:"}},
};

// Crosses every case with both engines, so a new row in the table gives two tests.
INSTANTIATE_TEST_SUITE_P(Reports, CrashReportTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(emu::Engine::Dynarmic, emu::Engine::Unicorn)),
                         [](const auto& info) {
                           // Gives names such as DeepRecursion_unicorn. GoogleTest accepts only
                           // letters, digits and underscores here and wants each name unique,
                           // which limits what a case's name may hold.
                           return std::string(std::get<0>(info.param).what) +
                                  (std::get<1>(info.param) == emu::Engine::Dynarmic ? "_dynarmic" : "_unicorn");
                         });

}  // namespace

#include <gtest/gtest.h>

#include <functional>

#include "probe_fixture.h"

namespace emu::test {
namespace {

constexpr uint32_t kShowMessageBox = 0x257;
constexpr uint32_t kFindBookBy = 0x130;

using CpuTest = ProbeTest;

TEST_F(CpuTest, CallsThumbAndArmCodeWithArgumentsOnTheStack) {
  // Each argument lands in its own decimal digit: 1 + 2*10 + 3*100 + 4*1000 + 5*10000 + 6*100000 =
  // 654321. A lost or swapped argument therefore changes a digit that tells which one it was.
  EXPECT_EQ(run("weightedSum", {1, 10, 100, 1000, 10000, 100000}).r0, 654321u);
  // Bit 0 of a function address selects the instruction set, as for BX: clear means ARM, set means
  // Thumb.
  EXPECT_EQ(fn("armTwicePlusOne") & 1, 0u);
  EXPECT_EQ(run("armTwicePlusOne", {20}).r0, 41u);

  // An odd number of stack words still starts the callee on an 8-byte aligned stack.
  CallResult entry = run("stackAtEntry", {1, 2, 3, 4, 0xA5});
  // The probe returns its stack pointer at entry. The first four arguments travel in r0 to r3, so
  // the fifth, 0xA5, must be the word that pointer addresses, even when padding was added to keep
  // the alignment.
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry.r0 % 8, 0u);
  EXPECT_LT(entry.r0, map::kStackTop);
  EXPECT_EQ(memory.read32(entry.r0), 0xA5u);
}

TEST_F(CpuTest, ServiceReadsItsArgumentsAndKnowsWhereItWasCalledFrom) {
  std::vector<uint32_t> seen;
  uint32_t swiAt = 0, returnTo = 0;
  serve(kShowMessageBox, [&] {
    // Arguments 0 to 3 come from registers, 4 and 5 from the guest stack; the handler reads them
    // the same way.
    for (unsigned i = 0; i < 6; ++i) seen.push_back(cpu.arg(i));
    swiAt = cpu.swiAddress();
    returnTo = cpu.returnAddress();
    // showBox adds 1 to what the service returns, so 77 comes back as 78 and proves that the guest
    // went on after the SWI.
    cpu.setResult(77);
  });
  CallResult result = run("showBox", {11, 22, 33, 44, 55, 66});
  ASSERT_TRUE(result.ok()) << result.fault->reason;
  EXPECT_EQ(result.r0, 78u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{11, 22, 33, 44, 55, 66}));
  // The stub's SWI is its first instruction, and the stub is ARM code with bit 0 clear, so the two
  // addresses compare without masking.
  EXPECT_EQ(swiAt, fn("ShowMessageBox"));
  // The return address has its Thumb bit masked off before the symbol lookup. rfind with position
  // 0 tests only the start of the text, so any offset inside showBox passes.
  EXPECT_EQ(probe.describe(returnTo & ~1u).rfind("showBox+", 0), 0u) << probe.describe(returnTo);
}

TEST_F(CpuTest, ServiceCallsBackIntoTheWaitingGuest) {
  serve(kFindBookBy, [&] {
    // Depth counts the guest calls in progress: the one waiting in its SWI makes it 1, and it is
    // back at 0 once run() has returned.
    EXPECT_EQ(cpu.depth(), 1);
    uint32_t accepted = 0;
    // Of 3, 4 and 5 two are odd, so accepted ends at 2 and findAndAdd returns 1002. The waiting
    // call's argument must still read correctly after each nested call, since cpu.arg(0) is
    // fetched anew in every round.
    for (uint32_t book : {3u, 4u, 5u}) accepted += cpu.call(cpu.arg(0), {book}).r0;
    cpu.setResult(accepted);
  });
  CallResult result = run("findAndAdd", {fn("isOddBook")});
  ASSERT_TRUE(result.ok()) << result.fault->reason;
  EXPECT_EQ(result.r0, 1002u);
  EXPECT_EQ(cpu.depth(), 0);
}

TEST_F(CpuTest, CallsNestSeveralLevelsDeep) {
  int deepest = 0;
  serve(kFindBookBy, [&] {
    deepest = std::max(deepest, cpu.depth());
    uint32_t predicate = cpu.arg(0);
    // At depths 1 and 2 the service starts findAndAdd again, and at depth 3 it asks the predicate,
    // which answers 1 for 5. Each of the three findAndAdd levels adds 1000 on the way out, giving
    // 3001.
    uint32_t answer = cpu.depth() < 3 ? cpu.call(fn("findAndAdd"), {predicate}).r0
                                      : cpu.call(predicate, {5}).r0;
    cpu.setResult(answer);
  });
  CallResult result = run("findAndAdd", {fn("isOddBook")});
  ASSERT_TRUE(result.ok()) << result.fault->reason;
  EXPECT_EQ(result.r0, 3001u);
  EXPECT_EQ(deepest, 3);
}

TEST_F(CpuTest, NestingHasALimit) {
  // This handler nests without end, so only the CPU's own limit stops it. Each level hands the
  // inner fault to the call waiting above it; without that the outermost call would not report the
  // fault.
  serve(kFindBookBy, [&] {
    CallResult inner = cpu.call(fn("findAndAdd"), {cpu.arg(0)});
    if (inner.fault) cpu.abortCurrentCall(*inner.fault);
  });
  CallResult result = run("findAndAdd", {fn("isOddBook")});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.fault->reason, "guest calls nested too deeply");
  EXPECT_EQ(run("weightedSum", {1, 1, 1, 1, 1, 1}).r0, 21u);
}

// The parameter says whether the service passes a nested fault on to the call that is waiting for
// it.
class NestedFaultTest : public ProbeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NestedFaultTest, ServiceDecidesWhetherTheWaitingCallEndsToo) {
  bool abortOuter = GetParam();
  std::optional<Fault> nested;
  serve(kFindBookBy, [&] {
    CallResult inner = cpu.call(cpu.arg(0), {0});
    nested = inner.fault;
    if (inner.fault && abortOuter) cpu.abortCurrentCall(*inner.fault);
    // This counts only when the service did not abort: findAndAdd then returns 5 + 1000 = 1005.
    // After abortCurrentCall the waiting call ends with the fault in spite of this result.
    cpu.setResult(5);
  });
  CallResult result = run("findAndAdd", {fn("readNullPredicate")});
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->reason, "read of unmapped memory");
  EXPECT_EQ(nested->address, 0u);
  if (abortOuter) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.fault->reason, nested->reason);
    // The outer call reports the pc of the nested fault, not that of its own SWI, because the
    // service handed over the fault as it was.
    EXPECT_EQ(result.fault->pc, nested->pc);
  } else {
    ASSERT_TRUE(result.ok()) << result.fault->reason;
    EXPECT_EQ(result.r0, 1005u);
  }
  EXPECT_EQ(run("weightedSum", {1, 1, 1, 1, 1, 1}).r0, 21u);
}

INSTANTIATE_TEST_SUITE_P(AbortOrGoOn, NestedFaultTest, ::testing::Bool());

TEST_F(CpuTest, ExceptionFromAServiceFaultsTheCallThatMadeIt) {
  // Reading a string at the unmapped address 8 throws on the host side. The CPU has to turn the
  // exception into a fault of the waiting guest call, with the pc at the SWI that asked for the
  // service.
  serve(kShowMessageBox, [&] { memory.readString8(cpu.arg(1)); });
  CallResult result = run("showBox", {0, 8, 0, 0, 0, 0});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.fault->reason, "address 0x00000008 (1 byte) is not mapped");
  EXPECT_EQ(result.fault->address, 8u);
  EXPECT_EQ(result.fault->pc, fn("ShowMessageBox"));

  CallResult unknown = run("freeHeapSum", {3});  // no service installed for GetFreeHeap
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.fault->reason, "no service 368");

  // With no guest call in progress there is nothing to abort, so this is an error of the host
  // caller and not a guest fault.
  EXPECT_THROW(cpu.abortCurrentCall(Fault{}), std::logic_error);
  EXPECT_EQ(run("weightedSum", {1, 1, 1, 1, 1, 1}).r0, 21u);
}

// Declared ahead because FaultCase holds a function taking a FaultTest, while FaultTest needs the
// complete FaultCase as its parameter type.
class FaultTest;

struct FaultCase {
  const char* name;
  std::function<CallResult(FaultTest&)> call;
  std::string reason;               // how the reason begins
  std::optional<uint32_t> address;  // the address the fault names, when it is known
  const char* inFunction;           // the probe the fault pc lies in (null: outside the image)
};
// Test names show the case, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }


class FaultTest : public ProbeTest, public ::testing::WithParamInterface<FaultCase> {
 public:
  // Returns a heap block of 16 poison words. Bit 0 of the address is clear, so a caller adds it to
  // enter the block as Thumb code.
  uint32_t poisonedBlock() {
    uint32_t block = heap.allocate(64);
    for (uint32_t at = block; at < block + 64; at += 4) memory.write32(at, map::kPoisonWord);
    return block;
  }
};

TEST_P(FaultTest, FaultIsNamedAndTheCpuStaysUsable) {
  const FaultCase& c = GetParam();
  CallResult result = c.call(*this);
  ASSERT_FALSE(result.ok());
  // Only the beginning is compared, so a reason may go on with details that differ from run to
  // run.
  EXPECT_EQ(result.fault->reason.substr(0, c.reason.size()), c.reason) << result.fault->reason;
  if (c.address) {
    EXPECT_EQ(result.fault->address, *c.address);
  }
  if (c.inFunction) {
    // A prefix match as well: "recurse" accepts any offset in that function, while
    // "thumbUndefined+0x2" also pins down the instruction.
    EXPECT_EQ(probe.describe(result.fault->pc).rfind(c.inFunction, 0), 0u)
        << probe.describe(result.fault->pc);
  }
  EXPECT_EQ(cpu.depth(), 0);
  EXPECT_EQ(run("weightedSum", {1, 2, 3, 4, 5, 6}).r0, 91u);
}

// Jump targets carry the instruction set in bit 0, while the fault names the address without it:
// 0x101 is a Thumb jump to 0x100. The mid-word case enters poison at its upper halfword, so both
// halves of the pattern must be recognized.
INSTANTIATE_TEST_SUITE_P(
    Guest, FaultTest,
    ::testing::Values(
        FaultCase{"NullRead", [](FaultTest& t) { return t.run("readWord", {0}); },
                  "read of unmapped memory", 0, "readWord"},
        FaultCase{"WriteToRom",
                  [](FaultTest& t) { return t.run("writeWord", {map::kReturnTrap, 1}); },
                  "write to read-only memory", map::kReturnTrap, "writeWord"},
        FaultCase{"ThumbUndefined", [](FaultTest& t) { return t.run("thumbUndefined", {}); },
                  "undefined instruction", std::nullopt, "thumbUndefined+0x2"},
        FaultCase{"ArmUndefined", [](FaultTest& t) { return t.run("armUndefined", {}); },
                  "undefined instruction", std::nullopt, "armUndefined+0x4"},
        FaultCase{"Breakpoint", [](FaultTest& t) { return t.run("breakpoint", {}); },
                  "breakpoint instruction", std::nullopt, "breakpoint"},
        FaultCase{"StackOverflow", [](FaultTest& t) { return t.run("recurse", {0}); },
                  "stack overflow", std::nullopt, "recurse"},
        FaultCase{"ThumbJumpIntoPoison",
                  [](FaultTest& t) { return t.run("callThrough", {t.poisonedBlock() | 1}); },
                  "jump into poisoned memory", std::nullopt, nullptr},
        FaultCase{"ThumbJumpIntoPoisonMidWord",
                  [](FaultTest& t) { return t.run("callThrough", {(t.poisonedBlock() + 2) | 1}); },
                  "jump into poisoned memory", std::nullopt, nullptr},
        FaultCase{"ArmJumpIntoPoison", [](FaultTest& t) { return t.cpu.call(t.poisonedBlock(), {}); },
                  "jump into poisoned memory", std::nullopt, nullptr},
        FaultCase{"JumpToNull", [](FaultTest& t) { return t.run("callThrough", {0x101}); },
                  "jump to unmapped memory", 0x100, nullptr},
        FaultCase{"JumpIntoTheStack",
                  [](FaultTest& t) { return t.run("callThrough", {map::kStackBase | 1}); },
                  "jump to non-executable memory", map::kStackBase, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Code the host rewrites after the CPU ran it must not run on from the CPU's translation cache:
// this is how a call into an unloaded module is caught.
TEST_F(CpuTest, CodeOverwrittenByTheHostRunsAsWritten) {
  // This first run is needed to get the function translated. Without it the second run would
  // translate the poisoned bytes afresh and prove nothing about old translations.
  ASSERT_EQ(run("weightedSum", {1, 2, 3, 4, 5, 6}).r0, 91u);
  // The Thumb bit is no part of the address, so it is cleared before the first 32 bytes, eight
  // words, are overwritten.
  uint32_t start = fn("weightedSum") & ~1u;
  for (uint32_t at = start; at < start + 32; at += 4) memory.write32(at, map::kPoisonWord);
  CallResult result = run("weightedSum", {1, 2, 3, 4, 5, 6});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.fault->reason.rfind("jump into poisoned memory", 0), 0u) << result.fault->reason;
}

// A literal folded into a translation and then rewritten by the host is read anew: the JIT drops
// its whole cache, and the calls into the callbacks that its translations make (here a load from
// the ROM, which is outside the page table) are made again with it.
TEST_F(CpuTest, ALiteralTheHostRewritesIsReadAnew) {
  const uint32_t romWord = map::stubAddress(5);  // SWI 5: 0xEF000005
  ASSERT_EQ(run("armLiteralSum", {romWord}).r0, 0xEF000005u + 0x11111111u);
  memory.write32(fn("armLiteralWord"), 0x22222222);
  EXPECT_EQ(run("armLiteralSum", {romWord}).r0, 0xEF000005u + 0x22222222u);
  EXPECT_EQ(run("armLiteralSum", {romWord + 8}).r0, 0xEF000006u + 0x22222222u);
}

// The guest's own stores into code it has run: the next call runs the new instructions,
// whether one word is stored or several at once, and the stores are each made once.
TEST_F(CpuTest, CodeTheGuestRewritesRunsAsWritten) {
  uint32_t answer = fn("armAnswer");
  uint32_t scratch = heap.allocate(8);
  constexpr uint32_t kMovR0Two = 0xE3A00002, kMovR0Three = 0xE3A00003;
  ASSERT_EQ(run("armAnswer", {}).r0, 1u);
  ASSERT_TRUE(run("storeWords", {answer, kMovR0Two, scratch}).ok());
  EXPECT_EQ(memory.read32(scratch), kMovR0Two);  // the store after it ran once, as written
  EXPECT_EQ(run("armAnswer", {}).r0, 2u);
  ASSERT_TRUE(run("storeWords", {scratch, kMovR0Three, answer}).ok());
  EXPECT_EQ(run("armAnswer", {}).r0, 3u);
}

// Profiling counts every instruction, also where a block starts with a conditional ARM
// instruction (a translation hook emitting code there once made the translator loop for ever).
TEST_F(CpuTest, ProfileCountsConditionalArmCodeExactly) {
  cpu.setBlockProfiling(true);
  uint64_t before = cpu.instructionsExecuted();
  CallResult result = run("armConditionalLoop", {10});
  ASSERT_TRUE(result.ok()) << result.fault->reason;
  EXPECT_EQ(result.r0, 9u);
  uint64_t counted = 0;
  for (const auto& [address, count] : cpu.blockCounts()) counted += count;
  EXPECT_EQ(counted, 33u);
  EXPECT_EQ(cpu.instructionsExecuted() - before, 33u);
  uint32_t start = fn("armConditionalLoop");
  EXPECT_FALSE(cpu.takeBlockCounts(start, start + 24).empty());
  EXPECT_TRUE(cpu.blockCounts().empty());  // every count was in the loop's function
}

// The JIT has no coprocessors: their instructions are undefined instructions at their exact pc
// (the reference engine runs the ARM926's cache operations). Thumb code whose words read like
// one in ARM state runs as Thumb code.
TEST_F(CpuTest, CoprocessorInstructionsFaultOnTheJitAndNeverEndTheEmulator) {
  EXPECT_EQ(run("thumbLikeCoprocessor", {}).r0, 5u);
  CallResult result = run("armCoprocessor", {});
  if (defaultEngine() == Engine::Unicorn) {
    EXPECT_TRUE(result.ok());
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.fault->reason, "undefined instruction");
    EXPECT_EQ(result.fault->kind, FaultKind::Undefined);
    EXPECT_EQ(result.fault->pc, fn("armCoprocessor") + 4);
  }
  EXPECT_EQ(run("countDown", {3}).r0, 0u);  // and the CPU goes on
}

TEST_F(CpuTest, WatchdogStopsARunawayLoop) {
  cpu.setWatchdogBudget(100000);
  CallResult result = run("spinForever", {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.fault->reason, "watchdog: ran past 100000 instructions");
  EXPECT_EQ(probe.describe(result.fault->pc).rfind("spinForever", 0), 0u);
  CallResult next = run("countDown", {40000});  // 80001 instructions: a fresh budget holds them
  EXPECT_TRUE(next.ok());
  EXPECT_EQ(next.r0, 0u);

  cpu.setWatchdogBudget(2001);  // countDown(1000) runs 2001 instructions
  EXPECT_TRUE(run("countDown", {1000}).ok());
  // The budget is inclusive: 2001 instructions fit into 2001, and one less stops the same call.
  cpu.setWatchdogBudget(2000);
  EXPECT_FALSE(run("countDown", {1000}).ok());
}

TEST_F(CpuTest, WatchdogBudgetCoversNestedCalls) {
  cpu.setWatchdogBudget(100000);
  std::optional<Fault> nested;
  serve(kFindBookBy, [&] {
    // The service ignores this fault and sets a result, which after an ordinary nested fault would
    // let the outer call go on. Here the outer call must end too, because the nested one has used
    // up the budget they share.
    nested = cpu.call(fn("spinForever"), {}).fault;
    cpu.setResult(0);
  });
  CallResult result = run("findAndAdd", {fn("isOddBook")});
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->reason, "watchdog: ran past 100000 instructions");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.fault->reason, nested->reason);
}

TEST_F(CpuTest, CountsInstructionsExactlyWhenAsked) {
  // Takes the difference of a running total, so earlier calls do not matter. countDown(n) executes
  // 2n + 1 instructions: 2001 for 1000 and 21 for 10.
  auto executedBy = [&](uint32_t n) {
    uint64_t before = cpu.instructionsExecuted();
    EXPECT_TRUE(run("countDown", {n}).ok());
    return cpu.instructionsExecuted() - before;
  };
  EXPECT_EQ(executedBy(1000), 2001u);  // the per-block count, exact for plain Thumb code
  cpu.setInstructionCounting(true);
  EXPECT_EQ(executedBy(1000), 2001u);
  EXPECT_EQ(executedBy(10), 21u);
  cpu.setInstructionCounting(false);
  EXPECT_EQ(executedBy(1000), 2001u);
}

TEST_F(CpuTest, DataFaultPcIsExactWhileCounting) {
  // The load sits four bytes into the function, after the Thumb bit is cleared.
  uint32_t load = (fn("loadAtFour") & ~1u) + 4;
  CallResult blockwise = run("loadAtFour", {0});
  ASSERT_FALSE(blockwise.ok());
  // Without counting, the pc is only known to lie between the start of the function and the load;
  // with counting it must be the load itself.
  EXPECT_LE(blockwise.fault->pc, load);
  EXPECT_GE(blockwise.fault->pc, fn("loadAtFour") & ~1u);
  cpu.setInstructionCounting(true);
  CallResult exact = run("loadAtFour", {0});
  ASSERT_FALSE(exact.ok());
  EXPECT_EQ(exact.fault->pc, load);
}

// Stops at every count in turn, noting where each instruction began.
struct EveryCount final : Debugger {
  Cpu& cpu;
  std::vector<uint64_t> counts;
  int deepest = 0;
  explicit EveryCount(Cpu& c) : cpu(c) {}
  Resume stopped(const Stop& stop) override {
    counts.push_back(cpu.instructionsExecuted());
    deepest = std::max(deepest, cpu.depth());
    if (stop.reason == Stop::Step) cpu.stopAtCount(counts.back() + 1);
    return Resume::Continue;
  }
  bool interruptPending() override { return false; }
};

// Going back in a replay stops at an instruction count: every instruction, the ones a service
// calls back into included, begins at a count of its own, one after the other.
TEST_F(CpuTest, StopsAtEveryInstructionCountOnce) {
  EveryCount debugger(cpu);
  cpu.attachDebugger(&debugger);
  if (defaultEngine() == Engine::Unicorn) {
    EXPECT_THROW(cpu.stopAtCount(0), std::logic_error);
    return;
  }
  serve(kFindBookBy, [&] {
    uint32_t accepted = 0;
    for (uint32_t book : {3u, 4u, 5u}) accepted += cpu.call(cpu.arg(0), {book}).r0;
    cpu.setResult(accepted);
  });
  uint64_t before = cpu.instructionsExecuted();
  cpu.stopAtCount(before);
  CallResult result = run("findAndAdd", {fn("isOddBook")});
  ASSERT_TRUE(result.ok()) << result.fault->reason;
  EXPECT_EQ(result.r0, 1002u);
  ASSERT_FALSE(debugger.counts.empty());
  EXPECT_EQ(debugger.deepest, 2);
  for (size_t i = 0; i < debugger.counts.size(); ++i) EXPECT_EQ(debugger.counts[i], before + i);
  EXPECT_EQ(debugger.counts.back() + 1, cpu.instructionsExecuted());
  cpu.attachDebugger(nullptr);
}

}  // namespace
}  // namespace emu::test

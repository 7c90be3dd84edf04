/*
 * Checks that a module that faults in its key hook is unloaded while the phone and its other
 * module carry on. SetUp starts two CoreProbe instances that share one call log; each case then
 * presses a key that sends the faulty one down a different failing path. The test follows the
 * effects through the log, the trace records and the firmware's tables, then presses another key
 * and calls into the unloaded code.
 */
#include <gtest/gtest.h>

#include <set>

#include "firmware/constants.h"
#include "tests/applets/applet_fixture.h"
#include "tests/firmware_core/call_log.h"

namespace {

// armFaults receives these three keys, so the key a case presses decides how FaultyKey fails.
constexpr int kCrashKey = int(fw::keys::KEY_DIGITAL_1);
constexpr int kSpinKey = int(fw::keys::KEY_DIGITAL_2);
constexpr int kNestedKey = int(fw::keys::KEY_DIGITAL_3);
constexpr uint32_t kEvent = 0x7777;

// reason and symbol are compared as prefixes, so the report may add details after them.
struct FaultCase {
  const char* what;
  int key;
  const char* reason;  // how the reason begins
  const char* symbol;  // where the fault is placed
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }
};

// A well-behaved probe (tag 1) hooked in first, then a faulty one (tag 2) with a book, a key
// hook, an event hook and a pending timer; the faulty one's hook runs first.
class FaultTest : public applet_test::AppletTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    // The log comes first because setup passes its address to both probes, and setup precedes the
    // hooks so that each call is logged under the right tag.
    log = std::make_unique<core_test::CallLog>(phone());
    good = start("CoreProbe");
    call(good, "setup", {log->address(), 1, 0, 0});
    call(good, "hookKeys", {1});
    faulty = start("CoreProbe");
    call(faulty, "setup", {log->address(), 2, 0, 0});
    call(faulty, "armFaults", {uint32_t(kCrashKey), uint32_t(kSpinKey), uint32_t(kNestedKey), kEvent});
    ASSERT_NE(phone().books().byName("CoreProbe"), nullptr);
    ASSERT_EQ(phone().timers().pendingCount(), 1u);
  }


  std::unique_ptr<core_test::CallLog> log;
  fw::ModuleId good = 0, faulty = 0;
};

TEST_P(FaultTest, FaultyModuleIsNamedAndUnloadedAndThePhoneGoesOn) {
  const FaultCase& c = GetParam();
  // This reference is good only until the key press, which unloads the module; what the later
  // checks need is copied out now.
  const fw::Module& image = *phone().modules().find(faulty);
  uint32_t base = image.base(), size = image.size();
  uint32_t hook = symbolOf(faulty, "FaultyKey");

  phone().keys().press(c.key);
  // The faulty hook logs its tag before it fails, hence the single 2; by the release it is gone.
  EXPECT_EQ(log->take(), (std::vector<int>{2, 1, 1})) << "the press still reaches the older hook, and so does the release";

  auto faults = records("fault");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0]["module"], "CoreProbe");
  uint32_t pc = faults[0]["pc"];
  EXPECT_TRUE(pc >= base && pc < base + size) << std::hex << pc;
  // rfind from position 0 matches only at the start, so an offset may follow the symbol.
  EXPECT_EQ(faults[0]["symbol"].get<std::string>().rfind(c.symbol, 0), 0u) << faults[0]["symbol"];
  EXPECT_EQ(faults[0]["reason"].get<std::string>().rfind(c.reason, 0), 0u) << faults[0]["reason"];
  ASSERT_EQ(phone().faultLog().size(), 1u);
  EXPECT_NE(phone().faultLog()[0].find(c.symbol), std::string::npos) << phone().faultLog()[0];

  // Unloaded with everything it had registered.
  EXPECT_FALSE(loaded(faulty));
  EXPECT_TRUE(loaded(good));
  std::set<std::string> leftovers;
  for (auto& leak : records("leak")) {
    EXPECT_EQ(leak["module"], "CoreProbe");
    leftovers.insert(leak["what"]);
  }
  // Being a set, it holds one "hook" for both the key hook and the event hook.
  EXPECT_EQ(leftovers, (std::set<std::string>{"hook", "timer", "book"}));
  ASSERT_EQ(phone().hooks().keyHooks().size(), 1u);
  EXPECT_EQ(phone().hooks().keyHooks()[0].owner, good);
  // Either no entry for the event or an empty list will do.
  auto events = phone().hooks().eventHooks().find(kEvent);
  EXPECT_TRUE(events == phone().hooks().eventHooks().end() || events->second.empty());
  EXPECT_EQ(phone().timers().pendingCount(), 0u);
  EXPECT_EQ(phone().books().byName("CoreProbe"), nullptr);
  EXPECT_EQ(records("unload").size(), 1u);

  // The phone goes on: the next key reaches the other module.
  phone().keys().press(int(fw::keys::KEY_DIGITAL_5));
  EXPECT_EQ(log->take(), (std::vector<int>{1, 1}));
  EXPECT_TRUE(phone().poweredOn());

  // A late call into the freed image is caught and named too.
  std::optional<uint32_t> late;
  // The call's answer must stay empty, and the fault count rises from 1 to 2.
  phone().input([&] { late = phone().callGuest(faulty, hook, {0, 0, 0}); });
  EXPECT_FALSE(late);
  ASSERT_EQ(phone().faultLog().size(), 2u);
  EXPECT_NE(phone().faultLog()[1].find("unloaded"), std::string::npos) << phone().faultLog()[1];
  EXPECT_EQ(phone().stats().faults, 2u);
}

// The nested case expects readNull, the callback that FindBookBy runs, not the key hook that
// called it.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"NullRead", kCrashKey, "read of unmapped memory", "FaultyKey"},
                      FaultCase{"RunawayLoop", kSpinKey, "watchdog: ran past", "FaultyKey"},
                      FaultCase{"NullReadInNestedCallback", kNestedKey, "read of unmapped memory", "readNull"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

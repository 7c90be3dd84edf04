// Services that write guest memory write only where the calling module may: never into ROM or
// another module's image, never past the end of a heap block. A call that would is a fault of the
// caller, and the phone goes on sound.
#include <gtest/gtest.h>

#include <functional>

#include "emulator/memory_map.h"
#include "tests/applets/applet_fixture.h"

namespace {

namespace map = emu::map;

constexpr const char* kElsewhere = "is not memory the module may write";
constexpr const char* kPastTheEnd = "has room for 8 bytes";

struct WriteCase {
  const char* what;
  const char* probe;  // readInto(target, count), copyInto(target), fillAt(target, count)
  std::function<uint32_t(fw::Phone&, fw::ModuleId other, uint32_t block)> target;
  uint32_t count;
  const char* reason;
  friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }
};

// The writing probe, with Buzzlet resident beside it and an 8-byte heap block of the probe's.
class ServiceWriteTest : public applet_test::AppletTest, public ::testing::WithParamInterface<WriteCase> {
 protected:
  void SetUp() override {
    writeFile("probe.bin", std::string(8192, 'x'));
    buzzlet = start("Buzzlet");
    probe = start("WriteProbe");
    block = call(probe, "alloc", {8});
    ASSERT_NE(block, 0u);
  }

  std::vector<uint8_t> bytesAt(uint32_t address, uint32_t count) {
    const uint8_t* at = phone().memory().span(address, count);
    return {at, at + count};
  }

  fw::ModuleId buzzlet = 0, probe = 0;
  uint32_t block = 0;
};

TEST_P(ServiceWriteTest, FaultsTheCallerAndLeavesTheTargetAsItWas) {
  const WriteCase& c = GetParam();
  uint32_t target = c.target(phone(), buzzlet, block);
  uint32_t span = std::max<uint32_t>(c.count, 64);
  auto before = bytesAt(target, span);
  auto stubs = bytesAt(map::kStubBase, 0x1000);
  size_t from = mark();

  EXPECT_THROW(call(probe, c.probe, {target, c.count}), std::runtime_error);

  auto faults = records("fault", from);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0]["module"], "WriteProbe");
  EXPECT_NE(faults[0]["reason"].get<std::string>().find(c.reason), std::string::npos) << faults[0]["reason"];
  EXPECT_FALSE(loaded(probe));
  EXPECT_EQ(bytesAt(target, span), before) << "nothing was written";
  EXPECT_EQ(bytesAt(map::kStubBase, 0x1000), stubs) << "the service stubs are intact";

  // The phone goes on: Buzzlet still buzzes, ends when asked, and starts again.
  phone().keys().press(10);
  EXPECT_TRUE(phone().hardware().vibrator.running);
  ASSERT_TRUE(phone().terminate("Buzzlet"));
  EXPECT_FALSE(loaded(buzzlet));
  EXPECT_TRUE(loaded(start("Buzzlet")));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ServiceWriteTest,
    ::testing::Values(
        WriteCase{"FileReadIntoTheServiceStubs", "readInto", [](auto&, auto, auto) { return map::kStubBase; }, 4096, kElsewhere},
        WriteCase{"WideCopyIntoRom", "copyInto", [](auto&, auto, auto) { return map::kRomBase; }, 0, kElsewhere},
        WriteCase{"WideCopyIntoAnotherModulesImage", "copyInto",
                  [](fw::Phone& phone, fw::ModuleId other, auto) { return phone.modules().find(other)->base() + 0x20; },
                  0, kElsewhere},
        WriteCase{"FileReadPastTheEndOfItsBlock", "readInto", [](auto&, auto, uint32_t block) { return block; }, 64, kPastTheEnd},
        WriteCase{"MemSetPastTheEndOfItsBlock", "fillAt", [](auto&, auto, uint32_t block) { return block; }, 64, kPastTheEnd}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

// The stub's going back, packet by packet: where it refuses and why, the start of history, and
// a past that is read from a replica and cannot be written.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <filesystem>

#include "core/history.h"
#include "core/phone_core.h"
#include "emulator/cpu.h"  // the engine a phone is made on
#include "phonesim/gdb/reverse.h"

namespace {

namespace fs = std::filesystem;

std::string wordHex(uint32_t value) {  // as the stub sends a register: target byte order
  char text[9];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xff, value >> 8 & 0xff, value >> 16 & 0xff, value >> 24);
  return text;
}

class ReverseTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("reverse-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    emu::setDefaultEngine(emu::Engine::Dynarmic);
    fs::remove_all(folder);
  }
  std::unique_ptr<core::PhoneCore> phone(bool history) {
    auto made = std::make_unique<core::PhoneCore>(fw::Profile{}, folder);
    if (history) made->beginHistory();
    return made;
  }
  phonesim::gdb::Reverse reverse(core::PhoneCore& live, bool ctrlC = false) {
    return phonesim::gdb::Reverse(live, [this](const std::string& text) { console += text; }, [=] { return ctrlC; });
  }

  fs::path folder;
  std::string console;
};

TEST_F(ReverseTest, RefusesWithAReasonAndStaysInThePresent) {
  struct Case {
    bool history;
    emu::Engine engine;
    const char* reason;
  };
  for (const Case& c : {Case{false, emu::Engine::Dynarmic, "keeps no history"},
                        Case{true, emu::Engine::Unicorn, "needs the dynarmic engine"}}) {
    emu::setDefaultEngine(c.engine);
    auto live = phone(c.history);
    live->start(std::string(APPLET_DIR) + "/Buzzlet.elf");
    auto back = reverse(*live);
    for (const char* packet : {"bs", "bc"}) {
      console.clear();
      EXPECT_EQ(back.answer(packet), "T05thread:1;") << packet;
      EXPECT_NE(console.find(c.reason), std::string::npos) << console;
      EXPECT_FALSE(back.inPast());
    }
  }
}

TEST_F(ReverseTest, BeforeAnyGuestCodeIsTheStartOfHistory) {
  auto live = phone(true);
  auto back = reverse(*live);
  EXPECT_EQ(back.answer("bs"), "T05replaylog:begin;thread:1;");
  EXPECT_EQ(back.answer("bc"), "T05replaylog:begin;thread:1;");
  EXPECT_FALSE(back.inPast());
}

TEST_F(ReverseTest, ThePastIsReadFromAReplicaAndIsReadOnly) {
  auto live = phone(true);
  live->start(std::string(APPLET_DIR) + "/Buzzlet.elf");
  live->press(5);
  auto back = reverse(*live);
  EXPECT_EQ(back.answer("g"), std::nullopt);  // the present: the stub answers
  EXPECT_EQ(back.answer("bs"), "T05thread:1;");
  ASSERT_TRUE(back.inPast());
  auto registers = back.answer("g");
  ASSERT_TRUE(registers);
  EXPECT_EQ(registers->size(), 17u * 8);
  EXPECT_EQ(back.answer("p19"), registers->substr(16 * 8));  // the cpsr, number 25
  for (const char* write : {"M13040000,4:00000000", "P0=01000000", "G00"}) {
    console.clear();
    EXPECT_EQ(back.answer(write), "E01") << write;
    EXPECT_NE(console.find("read-only"), std::string::npos);
  }
  EXPECT_EQ(back.answer("s"), "T05thread:1;");  // one instruction on: the present again
  EXPECT_FALSE(back.inPast());
  EXPECT_EQ(back.answer("g"), std::nullopt);
}

// Holds the phone at the first guest instruction of its next input and notes where that is.
struct FirstInstruction final : emu::Debugger {
  core::PhoneCore& phone;
  uint32_t pc = 0;
  uint64_t count = 0;
  explicit FirstInstruction(core::PhoneCore& p) : phone(p) {
    phone.attachDebugger(this);
    phone.stopAtCount(phone.instructionsExecuted());
  }
  emu::Resume stopped(const emu::Stop&) override {
    pc = phone.reg(15);
    count = phone.instructionsExecuted();
    phone.attachDebugger(nullptr);
    return emu::Resume::Continue;
  }
  bool interruptPending() override { return false; }
};

// With keyframes, reverse-continue scans back a span at a time: the breakpoint's one hit, some
// keyframes before the present, is found, and there the past is what it is without keyframes;
// a reverse-stepi from it too.
TEST_F(ReverseTest, AHitSomeKeyframesBackIsFound) {
  std::string seen[2];
  for (bool keyframes : {false, true}) {
    fs::path f22 = folder / (keyframes ? "on" : "off");
    fs::create_directories(f22);
    core::PhoneCore live(fw::Profile{}, f22.string());
    live.beginHistory({keyframes, 100, 0, SIZE_MAX});
    live.start(std::string(APPLET_DIR) + "/Buzzlet.elf");
    live.wait(500);
    FirstInstruction key(live);
    live.press(5);
    for (int i = 0; i < 4; ++i) {  // guest code, none of it the key's
      live.about("Buzzlet");
      live.wait(150);
    }
    const core::History& history = *live.history();
    if (keyframes) {
      auto after = std::count_if(history.keyframes().begin(), history.keyframes().end(),
                                 [&](const core::StartPoint& k) { return k.instructions > key.count; });
      EXPECT_GE(after, 2);
    }
    auto back = reverse(live);
    back.noteBreakpoint(key.pc, true);
    EXPECT_EQ(back.answer("bc"), "T05thread:1;");
    ASSERT_TRUE(back.inPast());
    seen[keyframes] = *back.answer("g");
    EXPECT_EQ(seen[keyframes].substr(15 * 8, 8), wordHex(key.pc));
    EXPECT_EQ(back.answer("bs"), "T05thread:1;");
    seen[keyframes] += *back.answer("g");
    EXPECT_EQ(console, "");
  }
  EXPECT_EQ(seen[true], seen[false]);
}

// NullProbe's key 6 loops until the watchdog stops it: 50 million instructions, a long replay.
TEST_F(ReverseTest, ACtrlCStopsAReplayWhereTheDebuggerWas) {
  auto live = phone(true);
  live->start(std::string(APPLET_DIR) + "/NullProbe.elf");
  live->press(16);
  {
    auto back = reverse(*live, true);
    EXPECT_EQ(back.answer("bs"), "T02thread:1;");
    EXPECT_FALSE(back.inPast());
    EXPECT_EQ(console, "");
  }
  // The replay given up is gone, reaped: no process of it is left.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace

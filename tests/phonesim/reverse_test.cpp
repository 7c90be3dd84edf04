// The stub's going back, packet by packet: where it refuses and why, the start of history, and
// a past that is read from a replica and cannot be written.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "core/phone_core.h"
#include "emulator/cpu.h"  // the engine a phone is made on
#include "phonesim/gdb/reverse.h"

namespace {

namespace fs = std::filesystem;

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

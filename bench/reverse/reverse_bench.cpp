// Going back over 10 s of phone time of a busy applet (BusyProbe: some 2.5 million guest
// instructions a second) beside the busiest resident set (Noctavo on the screensaver over
// Lumora's effects with a player, Buzzlet buzzing a key a second): what gdb waits for when it asks for a
// reverse-stepi (a replay to one instruction before the present) and a reverse-continue (a
// replay noting the breakpoint hits, then one to the last hit; with no breakpoints, one to the
// start). The phone runs recording, as under --gdb before a debugger stops it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/history.h"
#include "core/phone_core.h"
#include "core/replica.h"

namespace {

namespace fs = std::filesystem;

double seconds(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where the live phone is at a count, for a breakpoint the replay goes through.
struct PcAt final : emu::Debugger {
  core::PhoneCore& phone;
  uint32_t pc = 0;
  explicit PcAt(core::PhoneCore& p) : phone(p) {}
  emu::Resume stopped(const emu::Stop&) override {
    pc = phone.reg(15);
    return emu::Resume::Continue;
  }
  bool interruptPending() override { return false; }
};

void startTheSet(core::PhoneCore& phone) {
  for (const char* applet : {"Buzzlet", "Lumora"})
    if (auto why = phone.start(std::string(APPLET_DIR) + "/" + applet + ".elf")) std::printf("%s: %s\n", applet, why->c_str());
  phone.playAudio(u"/music/Nightfall - Low Tide.mp3");
  for (int key : {43, int(fw::keys::KEY_ENTER), 43}) phone.press(key);
  phone.start(std::string(APPLET_DIR) + "/Noctavo.elf");
  phone.screensaver();
  phone.start(std::string(APPLET_DIR) + "/BusyProbe.elf");
}

// 10 minutes of the set in 20 ms slices with a key a second, without a history and with one.
void recordingCost(const fs::path& folder22) {
  double took[2];
  for (bool record : {false, true}) {
    core::PhoneCore phone(fw::Profile{}, folder22);
    if (record) phone.beginHistory();
    startTheSet(phone);
    took[record] = seconds([&] {
      for (uint64_t at = 0; at < 600000; at += 20) {
        if (at % 1000 == 0) phone.press(15);
        phone.wait(20);
      }
    });
  }
  std::printf("10 min of phone time in waits of 20 ms: %.3f s without a history, %.3f s recording one\n", took[0], took[1]);
}

// The phone recorded over 10 s in slices of sliceMs, and the answer times of going back.
bool measure(const fs::path& folder22, uint64_t sliceMs) {
  core::PhoneCore phone(fw::Profile{}, folder22);
  phone.beginHistory();
  startTheSet(phone);
  PcAt probe(phone);
  // The first instruction a key runs is the breakpoint's place: each key later hits it again.
  phone.attachDebugger(&probe);
  phone.stopAtCount(phone.instructionsExecuted());
  phone.press(15);
  phone.attachDebugger(nullptr);
  double live = seconds([&] {
    for (uint64_t at = 0; at < 10000; at += sliceMs) {
      if (at % 1000 == 0) phone.press(15);
      phone.wait(sliceMs);
    }
  });
  const core::History& history = *phone.history();
  uint64_t present = phone.instructionsExecuted();
  std::printf("\n10 s of phone time in waits of %llu ms: %llu guest instructions, %zu inputs; live, recording %.3f s\n",
              (unsigned long long)sliceMs, (unsigned long long)present, history.inputs().size(), live);

  std::optional<core::Reached> reached;
  double stepi = seconds([&] { reached = core::Replica(history).runTo(present - 1, {}, false, {}); });
  bool ok = reached && reached->count == present - 1;
  std::printf("  reverse-stepi:     %.3f s\n", stepi);

  core::Breaks breaks;
  breaks.breakpoints.push_back(probe.pc);
  size_t hits = 0;
  double back = seconds([&] {
    auto scan = core::Replica(history).runTo(present, breaks, false, {});
    if (!scan || scan->hits.empty()) return;
    hits = scan->hits.size();
    reached = core::Replica(history).runTo(scan->hits.back().count, {}, false, {});
  });
  ok = ok && hits > 0 && reached;
  std::printf("  reverse-continue:  %.3f s (to the last of %zu hits of a breakpoint)\n", back, hits);
  double toStart = seconds([&] { reached = core::Replica(history).runTo(history.start().instructions, {}, false, {}); });
  std::printf("  reverse-continue:  %.3f s (no breakpoints: to the start)\n", toStart);
  return ok;
}

}  // namespace

int main() {
  fs::path folder22 = core::freshTempFolder("reverse-bench");
  for (const char* name : {"Noctavo.ini", "Towerlog.ini", "cp1251.bin"})
    fs::copy_file(fs::path(EXAMPLES_DIR) / "folder22" / name, folder22 / name);
  // As serve runs the phone (slices of 20 ms), and as a scenario's `wait 10s` does (one input).
  recordingCost(folder22);
  bool ok = measure(folder22, 20) && measure(folder22, 10000);
  fs::remove_all(folder22);
  return ok ? 0 : 1;
}

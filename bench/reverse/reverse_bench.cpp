// Going back over 10 s and 60 s of phone time of a busy applet (BusyProbe: some 2.5 million guest
// instructions a second) beside the busiest resident set (Noctavo on the screensaver over
// Lumora's effects with a player, Buzzlet buzzing a key a second), keyframes off and on side by
// side: what gdb waits for when it asks for a reverse-stepi and a reverse-continue (to the last
// hit of a breakpoint a key a second hits; with no breakpoints, to the start), as the stub
// answers them. The phone runs recording, as under --gdb before a debugger stops it. Also what
// recording and keeping keyframes cost the running phone.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/history.h"
#include "core/phone_core.h"
#include "phonesim/gdb/reverse.h"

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

// Phone time in slices of sliceMs with a key a second.
void play(core::PhoneCore& phone, uint64_t ms, uint64_t sliceMs) {
  for (uint64_t at = 0; at < ms; at += sliceMs) {
    if (at % 1000 == 0) phone.press(15);
    phone.wait(sliceMs);
  }
}

struct Keyframes {
  const char* name;
  core::KeyframeRule rule;
};
const Keyframes kOff{"keyframes off", {false}};
const Keyframes kRule{"keyframes by the rule (unpaced: at most 1/20 of the time)", {}};
const Keyframes kEverySecond{"keyframes every second (as served in real time)", {true, 1000, 0}};

// 10 minutes of the set in 20 ms slices, without a history and with one.
void recordingCost(const fs::path& folder22) {
  std::printf("10 min of phone time in waits of 20 ms:\n");
  for (const Keyframes* keyframes : {(const Keyframes*)nullptr, &kOff, &kRule, &kEverySecond}) {
    core::PhoneCore phone(fw::Profile{}, folder22);
    if (keyframes) phone.beginHistory(keyframes->rule);
    startTheSet(phone);
    double took = seconds([&] { play(phone, 600000, 20); });
    if (!keyframes) std::printf("  %.3f s without a history\n", took);
    else
      std::printf("  %.3f s recording one, %s: %zu kept, %.1f MiB\n", took, keyframes->name,
                  phone.history()->keyframes().size(), phone.history()->keyframeBytes() / 1048576.0);
  }
}

// The phone recorded over ms of phone time in slices of sliceMs, and the answer times of going back.
bool measure(const fs::path& folder22, uint64_t ms, uint64_t sliceMs, const Keyframes& keyframes) {
  core::PhoneCore phone(fw::Profile{}, folder22);
  phone.beginHistory(keyframes.rule);
  startTheSet(phone);
  PcAt probe(phone);
  // The first instruction a key runs is the breakpoint's place: each key later hits it again.
  phone.attachDebugger(&probe);
  phone.stopAtCount(phone.instructionsExecuted());
  phone.press(15);
  phone.attachDebugger(nullptr);
  double live = seconds([&] { play(phone, ms, sliceMs); });
  const core::History& history = *phone.history();
  std::printf("  %s: %zu kept; live, recording %.3f s; %llu guest instructions\n", keyframes.name,
              history.keyframes().size(), live, (unsigned long long)phone.instructionsExecuted());

  std::string said;
  auto console = [&](const std::string& text) { said += text; };
  auto never = [] { return false; };
  std::string stop;
  double stepi = seconds([&] { stop = phonesim::gdb::Reverse(phone, console, never).answer("bs").value_or(""); });
  bool ok = stop == "T05thread:1;";
  double back = seconds([&] {
    phonesim::gdb::Reverse reverse(phone, console, never);
    reverse.noteBreakpoint(probe.pc, true);
    stop = reverse.answer("bc").value_or("");
  });
  ok = ok && stop == "T05thread:1;";
  double toStart = seconds([&] { stop = phonesim::gdb::Reverse(phone, console, never).answer("bc").value_or(""); });
  ok = ok && stop == "T05replaylog:begin;thread:1;" && said.empty();
  std::printf("    reverse-stepi %.3f s, reverse-continue to the last hit %.3f s, to the start %.3f s%s\n", stepi, back,
              toStart, ok ? "" : "  (UNEXPECTED ANSWER)");
  if (!said.empty()) std::printf("    %s", said.c_str());
  return ok;
}

}  // namespace

int main() {
  fs::path folder22 = core::freshTempFolder("reverse-bench");
  for (const char* name : {"Noctavo.ini", "Towerlog.ini", "cp1251.bin"})
    fs::copy_file(fs::path(EXAMPLES_DIR) / "folder22" / name, folder22 / name);
  recordingCost(folder22);
  bool ok = true;
  // As serve runs the phone (slices of 20 ms), and as a scenario's `wait 10s` does (one input:
  // no keyframe inside it).
  for (auto [ms, sliceMs] : {std::pair<uint64_t, uint64_t>{10000, 20}, {60000, 20}, {10000, 10000}}) {
    std::printf("\n%llu s of phone time in waits of %llu ms:\n", (unsigned long long)ms / 1000, (unsigned long long)sliceMs);
    for (const Keyframes* keyframes : {&kOff, &kRule, &kEverySecond}) ok = measure(folder22, ms, sliceMs, *keyframes) && ok;
  }
  fs::remove_all(folder22);
  return ok ? 0 : 1;
}

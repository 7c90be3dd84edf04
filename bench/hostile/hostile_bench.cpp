// The hostile applet's floods, each on a fresh phone in a child process of its own: wall time,
// peak resident memory, and what the phone answered. A child that runs past the time limit
// (HOSTILE_LIMIT_S, 20 s unless set) is stopped and shown as "> limit".
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "firmware/display/display.h"
#include "firmware/gui/screen.h"
#include "firmware/phone.h"

namespace {

namespace fs = std::filesystem;

struct Probe {
  const char* what;
  // Runs on a fresh phone with the probe loaded; answers a line for the table.
  std::function<std::string(fw::Phone&, fw::ModuleId)> run;
};

uint32_t call(fw::Phone& phone, fw::ModuleId module, const char* function, uint32_t arg) {
  uint32_t address = *phone.modules().find(module)->image.symbol(function);
  std::optional<uint32_t> result;
  phone.input([&] { result = phone.callGuest(module, address, {arg}); });
  return result.value_or(0xFFFFFFFF);
}

std::string faulted(fw::Phone& phone) {
  return phone.faultLog().empty() ? "no fault" : "fault: " + phone.faultLog().back().substr(0, 90);
}

std::string counted(fw::Phone& phone, fw::ModuleId probe, const char* function, uint32_t arg) {
  uint32_t made = call(phone, probe, function, arg);
  return std::to_string(made) + " made, " + faulted(phone);
}

const std::vector<Probe> kProbes = {
    {"1 SetEventHook x 5,000,000",
     [](fw::Phone& p, fw::ModuleId m) { return counted(p, m, "floodEventHooks", 5'000'000); }},
    {"2 SetKeyHook x 128,000",
     [](fw::Phone& p, fw::ModuleId m) { return counted(p, m, "floodKeyHooks", 128'000); }},
    {"3 2048x1536 PNG registered x 40",
     [](fw::Phone& p, fw::ModuleId m) { return counted(p, m, "floodPictures", 40); }},
    {"4 one box of 60,000 units, shown",
     [](fw::Phone& p, fw::ModuleId m) {
       call(p, m, "showLongBox", 0);
       p.wait(10);
       return std::to_string(p.boxes().open().size()) + " open, " + faulted(p);
     }},
    {"5 1,000 boxes, then 1 s and a repaint",
     [](fw::Phone& p, fw::ModuleId m) {
       std::string made = counted(p, m, "floodBoxes", 1000);
       p.wait(1000);
       p.input([&] { p.screen().invalidate(); });
       return made;
     }},
    {"6 65,535 timers, then another module's",
     [](fw::Phone& p, fw::ModuleId m) {
       std::string made = counted(p, m, "floodTimers", 65535);
       fw::ModuleId other = p.start(HOSTILE_PROBE_IMAGE);
       return made + "; the other made " + std::to_string(call(p, other, "floodTimers", 1));
     }},
    {"9 DrawText of 60,000 units x 1,000,000",
     [](fw::Phone& p, fw::ModuleId m) { return counted(p, m, "drawLongTextMany", 1'000'000); }},
    {"9 FileRead of 1 MiB x 1,000,000",
     [](fw::Phone& p, fw::ModuleId m) { return counted(p, m, "readMany", 1'000'000); }},
};

}  // namespace

int main() {
  double limit = std::getenv("HOSTILE_LIMIT_S") ? std::atof(std::getenv("HOSTILE_LIMIT_S")) : 20.0;
  fs::path folder = fs::temp_directory_path() / ("hostile-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fw::display::writePng(fw::display::Framebuffer(2048, 1536, 0xFF336699), (folder / "big.png").string());
  std::printf("%-42s %10s %10s  %s\n", "probe", "wall s", "peak MB", "answer");
  for (const Probe& probe : kProbes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 1;
    auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      fw::Phone phone(fw::Profile{}, folder);
      fw::ModuleId module = phone.start(HOSTILE_PROBE_IMAGE);
      std::string answer = probe.run(phone, module);
      if (write(pipeEnds[1], answer.data(), answer.size()) < 0) _exit(1);
      _exit(0);
    }
    close(pipeEnds[1]);
    int status = 0;
    rusage usage{};
    bool stopped = false;
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() > limit) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
        stopped = true;
        break;
      }
      usleep(20000);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char answer[256] = {};
    ssize_t got = read(pipeEnds[0], answer, sizeof answer - 1);
    close(pipeEnds[0]);
    std::string wall = stopped ? "> " + std::to_string(int(limit)) : std::to_string(seconds).substr(0, 5);
    std::printf("%-42s %10s %10.1f  %s\n", probe.what, wall.c_str(), double(usage.ru_maxrss) / 1024,
                got > 0 ? answer : stopped ? "(stopped)" : "(no answer)");
    std::fflush(stdout);
  }
  fs::remove_all(folder);
  return 0;
}

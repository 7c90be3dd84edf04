// Three workloads as a user runs them with `phonesim run`, each quiet (-q), narrated (the
// default, its output read through a pipe as a terminal would) and with --trace: simulated
// time per second of CPU time (and of wall time), and the resident memory at the end. The long
// runs say whether memory stays flat as simulated time goes on. Last, start-up: an empty
// scenario's CPU time and resident memory, what every run pays before its first line.
//
//   workloads_bench [--phonesim PATH] [--baseline PATH] [--runs N] [--hours H] [--only NAME|startup]
//
// With --baseline, every measurement is taken with both programs in turn, side by side.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Workload {
  std::string name, what;
  std::string (*scenario)(int hours);
  int hours;      // the length measured in every mode
  int longHours;  // the long run for memory, quiet only; 0 for none
};

std::string settingsLines() {
  std::string lines;
  for (const char* name : {"Noctavo.ini", "Towerlog.ini", "cp1251.bin"})
    lines += std::string("copy ") + EXAMPLE_FOLDER22 + "/" + name + " " + name + "\n";
  return lines + "clock 2026-12-20 09:05:09\n";
}

std::string keyStorm(int) {
  std::string text = "start Buzzlet\n";
  for (int i = 0; i < 100000; i++) text += "keyevent 5 short\nwait 10ms\n";
  return text;
}

std::string noctavoNight(int hours) {
  return settingsLines() + "events 0x6\nstart Noctavo\naudio play \"/music/Nightfall - Low Tide.mp3\"\nscreensaver\n" +
         "wait " + std::to_string(hours) + "h\n";
}

// Lumora's menu starts all its effects; Noctavo then refreshes the screensaver over them.
std::string busiest(int hours) {
  return settingsLines() + "start Buzzlet\nstart Lumora\naudio play \"/music/Nightfall - Low Tide.mp3\"\n" +
         "press CAMERA\npress ENTER\npress CAMERA\nstart Noctavo\nscreensaver\nwait " + std::to_string(hours) + "h\n";
}

struct Run {
  double cpuSeconds = 0, wallSeconds = 0, simulatedSeconds = 0;
  long maxRssKb = 0;
  bool ok = false;
};

// Runs the program with args, reading its output; the stats line gives the simulated time.
Run runOnce(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  auto started = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string last, line;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    for (ssize_t i = 0; i < n; i++) {
      if (buffer[i] != '\n') { line += buffer[i]; continue; }
      if (line.starts_with("{\"simulated_ms\"")) last = line;
      line.clear();
    }
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Run run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.maxRssKb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !last.empty();
  if (run.ok) run.simulatedSeconds = std::strtod(last.c_str() + std::strlen("{\"simulated_ms\":"), nullptr) / 1000;
  return run;
}

struct Summary {
  double cpuRatio = 0, wallRatio = 0, rssMb = 0, cpuSeconds = 0;
  bool ok = true;
};

// The median of the runs for the ratios; the largest resident memory.
Summary summarise(std::vector<Run>& runs) {
  Summary s;
  std::vector<double> cpu, wall;
  for (auto& run : runs) {
    s.ok = s.ok && run.ok;
    cpu.push_back(run.cpuSeconds);
    wall.push_back(run.wallSeconds);
    s.rssMb = std::max(s.rssMb, run.maxRssKb / 1024.0);
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  double simulated = runs.front().simulatedSeconds;
  s.cpuSeconds = cpu[cpu.size() / 2];
  s.cpuRatio = simulated / std::max(s.cpuSeconds, 1e-6);
  s.wallRatio = simulated / std::max(wall[wall.size() / 2], 1e-6);
  return s;
}

struct Options {
  std::vector<std::string> programs{PHONESIM_PROGRAM};
  int runs = 3;
  std::optional<int> longHours;
  std::string only;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--phonesim") options.programs[0] = value;
    else if (flag == "--baseline") options.programs.push_back(value);
    else if (flag == "--runs") options.runs = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--hours") options.longHours = std::atoi(value.c_str());
    else if (flag == "--only") options.only = value;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  std::random_device seed;
  fs::path dir = fs::temp_directory_path() / ("workloads-bench-" + std::to_string(seed()));
  fs::create_directories(dir);
  std::vector<Workload> workloads = {
      {"keys", "Buzzlet, 100,000 x (keyevent 5 short, wait 10ms)", keyStorm, 0, 0},
      {"noctavo", "Noctavo on the screensaver with a track", noctavoNight, 1, 24},
      {"busiest", "Noctavo + Buzzlet + Lumora's effects with a player", busiest, 1, 24},
  };
  struct Mode { const char* name; std::vector<std::string> args; };
  std::string tracePath = "/dev/null";  // the records are built and written; the disk is not measured
  std::vector<Mode> modes = {{"-q", {"-q"}}, {"default", {}}, {"--trace", {"--trace", tracePath}}};

  std::printf("%-8s %-8s %-7s %-9s %12s %12s %9s\n", "workload", "mode", "length", "program", "sim/CPU s", "sim/wall s",
              "RSS MB");
  bool allOk = true;
  for (auto& workload : workloads) {
    if (!options.only.empty() && options.only != workload.name) continue;
    auto write = [&](int hours) {
      fs::path file = dir / (workload.name + "-" + std::to_string(hours) + "h.scn");
      std::ofstream(file) << workload.scenario(hours);
      return file.string();
    };
    auto measure = [&](const std::string& file, const Mode& mode, const char* length, int times) {
      std::vector<std::vector<Run>> runs(options.programs.size());
      for (int r = 0; r < times; r++)
        for (size_t p = 0; p < options.programs.size(); p++) {
          std::vector<std::string> args = {options.programs[p], "run", file, "--stats"};
          args.insert(args.end(), mode.args.begin(), mode.args.end());
          runs[p].push_back(runOnce(args));
        }
      for (size_t p = 0; p < options.programs.size(); p++) {
        Summary s = summarise(runs[p]);
        allOk = allOk && s.ok;
        std::printf("%-8s %-8s %-7s %-9s %11.0fx %11.0fx %9.1f%s\n", workload.name.c_str(), mode.name, length,
                    p == 0 ? "this" : "baseline", s.cpuRatio, s.wallRatio, s.rssMb, s.ok ? "" : "  (failed)");
      }
      std::fflush(stdout);
    };
    std::string file = write(workload.hours);
    std::string length = workload.hours ? std::to_string(workload.hours) + "h" : "1000s";
    for (auto& mode : modes) measure(file, mode, length.c_str(), options.runs);
    int longHours = options.longHours.value_or(workload.longHours);
    if (workload.longHours && longHours > workload.hours) {
      std::string longLength = std::to_string(longHours) + "h";
      measure(write(longHours), modes[0], longLength.c_str(), 1);  // memory: one run is enough
    }
  }
  if (options.only.empty() || options.only == "startup") {
    fs::path file = dir / "startup.scn";
    std::ofstream(file) << "wait 1ms\n";
    constexpr int kStarts = 10;
    std::vector<std::vector<Run>> runs(options.programs.size());
    for (int r = 0; r < kStarts; r++)
      for (size_t p = 0; p < options.programs.size(); p++)
        runs[p].push_back(runOnce({options.programs[p], "run", file.string(), "--stats", "-q"}));
    std::printf("\n%-8s %-9s %12s %9s\n", "start-up", "program", "CPU ms", "RSS MB");
    for (size_t p = 0; p < options.programs.size(); p++) {
      Summary s = summarise(runs[p]);
      allOk = allOk && s.ok;
      std::printf("%-8s %-9s %12.1f %9.1f%s\n", "empty", p == 0 ? "this" : "baseline", s.cpuSeconds * 1000, s.rssMb,
                  s.ok ? "" : "  (failed)");
    }
  }
  fs::remove_all(dir);
  return allOk ? 0 : 1;
}

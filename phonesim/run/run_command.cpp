/*
 * Turns the arguments of a run into options for a Runner, plays the scenarios and maps the outcome
 * to an exit status. The phone is created lazily inside the Runner, so two callbacks carry the
 * debugger: one attaches it when the phone appears, the other polls it after each step and decides
 * whether the run goes on. Narration and summaries go to stdout, errors to stderr. The stub, the
 * runner and its phone share lifetimes, so the order of the local declarations matters.
 */
#include "phonesim/run/run_command.h"
#include "phonesim/exit_status.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "phonesim/gdb/listen.h"
#include "phonesim/gdb/stub.h"
#include "phonesim/kit_paths.h"
#include "phonesim/profile_table.h"
#include "phonesim/run/runner.h"
#include "phonesim/scratch_folder.h"

namespace phonesim {
namespace fs = std::filesystem;

int runScenarios(const RunArgs& args) {
  auto started = std::chrono::steady_clock::now();
  // Declared before the runner, so it is destroyed after the phone that works in its path.
  std::optional<ScratchFolder> temp;
  RunOptions options;
  if (args.folder22.empty()) {
    temp.emplace();
    options.folder22 = temp->path;
  } else {
    options.folder22 = args.folder22;
    fs::create_directories(options.folder22);
  }
  options.applets = args.applets.empty() ? kitPaths().applets : fs::path(args.applets);
  options.tracePath = args.trace;
  options.traceLimit = args.traceLimit;
  options.shotsDir = args.shots;
  options.gifPath = args.gif;
  // The narration runs to a line or more per step: written in large blocks, not a line at a time
  // (a terminal would otherwise take one write per line).
  static char narrationBuffer[1 << 16];
  // The buffer is static because stdout keeps using it after this function returns.
  if (!args.quiet) {
    std::setvbuf(stdout, narrationBuffer, _IOFBF, sizeof narrationBuffer);
    options.narration = &std::cout;
  }

  std::unique_ptr<gdb::Listener> listener;
  std::unique_ptr<gdb::Stub> stub;
  if (!args.gdb.empty()) {
    try {
      // Only the port is opened here; the connection is accepted once the phone exists.
      listener = gdb::listen(args.gdb);
    } catch (const std::exception& e) {
      std::cerr << "phonesim: " << e.what() << "\n";
      return kExitUsage;
    }
    std::cerr << "phonesim: waiting for the debugger on port " << listener->port() << "\n";
  }
  options.phoneCreated = [&](core::PhoneCore& phone) {
    if (args.profile) phone.setProfiling(true);
    if (!listener) return;
    phone.beginHistory();  // so that the debugger can go back
    auto connection = std::make_unique<gdb::Connection>(listener->accept());
    listener.reset();  // one debugger: a second is refused at once, not left waiting
    gdb::Stub::Events events;
    events.killEnds = true;
    stub = std::make_unique<gdb::Stub>(phone, std::move(connection), std::move(events));
  };
  // Polling comes first so that a kill received now ends the run at this step. The phoneStarted
  // test matters because phone() would create a phone that no step has asked for yet.
  options.afterStep = [&](Runner& r) {
    if (stub) stub->poll();
    if (stub && stub->killed()) return false;
    return !r.phoneStarted() || r.phone().stats().faults == 0;
  };

  Runner runner(options);
  // The stub lets go of the phone before the runner's phone goes, on every way out.
  struct DetachFirst {
    // A reference to the outer pointer: locals die in reverse order, so without this the stub
    // would outlive the runner.
    std::unique_ptr<gdb::Stub>& stub;
    ~DetachFirst() { stub.reset(); }
  } detachFirst{stub};
  try {
    // Every file is compiled before the first step runs, so a bad line in the last one stops the
    // run before it starts.
    for (auto& file : args.scenarios) runner.prepareText(readScenarioText(file), file);
    runner.run();
    runner.finishGif();
  } catch (const ScenarioError& e) {
    // Pushes out the buffered narration so that it precedes the error.
    std::cout.flush();
    std::cerr << e.what() << "\n";
    return kExitUsage;
  } catch (const std::runtime_error& e) {
    std::cerr << "phonesim run: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "phonesim run: the phone stopped: " << e.what() << "\n";
    return kExitGuestFault;
  }
  std::cout.flush();
  for (auto& failure : runner.failures()) std::cerr << failure << "\n";

  core::PhoneCore& phone = runner.phone();
  core::Snapshot end = phone.snapshot();
  if (args.profile) std::cout << profileTable(phone.modules(true));
  if (args.stats) {
    // Counted from entry, so preparation and any wait for the debugger are included.
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    fw::Json stats = {{"simulated_ms", end.now},
                      {"wall_ms", wall.count()},
                      {"services", end.stats.servicesCalled},
                      {"heap_peak", end.stats.heapPeak},
                      {"leaks", end.stats.leaks},
                      {"faults", end.stats.faults}};
    std::cout << stats.dump() << "\n";
  }
  // The first match wins: with one failed expectation and one fault, the status is kExitFailed and
  // the crash reports are not printed.
  int status = kExitHeld;
  if (stub && stub->killed()) {
    std::cerr << "stopped: killed from the debugger\n";
    status = kExitKilled;
  } else if (!runner.failures().empty()) {
    if (!args.quiet) std::cout << "Some expectations failed.\n";
    status = kExitFailed;
  } else if (end.stats.faults) {
    const auto& reports = phone.crashReports();
    for (auto& report : reports) std::cerr << report.text() << "\n";
    for (auto& line : end.faultLog) std::cerr << "fault: " << line << "\n";
    std::string name = reports.empty() || reports.front().module.empty() ? "firmware" : reports.front().module;
    std::cerr << "stopped: guest fault in " << name << "\n";
    status = kExitGuestFault;
  } else if (!args.quiet) {
    std::cout << "All expectations held.\n";
  }
  // Tells the debugger the final status while the stub is still attached; detachFirst drops it on
  // return.
  if (stub) stub->exited(status);
  return status;
}

}  // namespace phonesim

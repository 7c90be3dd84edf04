// phonesim: runs applets on the emulated phone.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "core/phone_core.h"
#include "phonesim/kit_paths.h"
#include "phonesim/listings.h"
#include "phonesim/new_project.h"
#include "phonesim/phone_profiles.h"
#include "phonesim/run/run_command.h"
#include "phonesim/command_line.h"
#include "phonesim/exit_status.h"

namespace {

// A run ends at once on Ctrl-C, SIGTERM or when its --timeout runs out, and the trace file keeps
// the records up to that moment. One thread takes those signals (every other thread blocks them)
// and waits out the timeout.
void endRunEarlyWhenAsked(double timeoutSeconds) {
  // The set is static because the detached thread goes on using it after this function has
  // returned; a local one would be gone by then.
  static sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocking comes before the thread is made, since a new thread inherits its creator's mask.
  // Threads started later by this one inherit it too, so a stop signal stays pending until
  // sigtimedwait takes it instead of ending the process by default.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::thread([timeoutSeconds] {
    // Splits the seconds for timespec: 2.5 becomes 2 s and 500000000 ns.
    double whole = std::floor(timeoutSeconds);
    timespec wait{time_t(whole), long((timeoutSeconds - whole) * 1e9)};
    int signal = -1;  // a signal's number, or -1 when the timeout ran out; no timeout waits for ever
    // Only an interrupted wait is repeated. A timeout also returns -1, but with another errno, so
    // it leaves the loop with signal still -1, which the lines below read as timed out.
    while ((signal = sigtimedwait(&stopSignals, nullptr, timeoutSeconds > 0 ? &wait : nullptr)) < 0 &&
           errno == EINTR) {}
    if (signal < 0) std::fprintf(stderr, "phonesim: timed out after %g s\n", timeoutSeconds);
    int status = signal < 0 ? phonesim::kExitTimedOut : phonesim::exitBySignal(signal);
    // _Exit runs no destructors or atexit handlers and flushes no streams, which suits a process
    // whose other threads are still at work. Trace records and stdio buffers therefore have to be
    // flushed before it.
    fw::TraceFile::flushAll();
    std::fflush(nullptr);
    std::_Exit(status);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"phonesim: the emulated phone for module applets"};
  app.require_subcommand(1);
  app.footer(std::string(phonesim::kExitStatusHelp.text()));

  // The parser keeps references to these fields and fills them during parsing, so run has to
  // outlive both the parse and the command that reads it.
  phonesim::RunArgs run;
  auto* runCmd = app.add_subcommand("run", "run scenario files");
  runCmd->add_option("scenarios", run.scenarios, "scenario files")->required()->check(CLI::ExistingFile);
  runCmd->add_option("--folder22", run.folder22, "host folder that is the phone's folder 22 (default: a fresh temporary one)");
  runCmd->add_option("--trace", run.trace, "write the trace as JSON Lines");
  // AsSizeValue turns a number with a unit into bytes; false makes KB count 1024 like K, so 2K and
  // 2KB both give 2048.
  runCmd->add_option("--trace-limit", run.traceLimit,
                     "the trace file's size at most (default 4G; K, M, G are 1024-fold); past it the last "
                     "record, of kind cut, says the rest was left out")
      ->transform(CLI::AsSizeValue(false));
  runCmd->add_option("--shots", run.shots, "write a screenshot after every step into this folder");
  runCmd->add_option("--gif", run.gif, "record the display as an animated GIF, in the phone's time");
  runCmd->add_option("--applets", run.applets, "folder of the applet images");
  runCmd->add_flag("--stats", run.stats, "print one JSON line of figures at the end");
  runCmd->add_flag("--profile", run.profile, "print each module's figures, top functions and services at the end");
  runCmd->add_option("--gdb", run.gdb, "wait for a debugger at [HOST:]PORT (host 127.0.0.1 unless given)");
  runCmd->add_flag("-q,--quiet", run.quiet, "print nothing but errors and failed expectations");
  runCmd->add_option("--timeout", run.timeoutSeconds, "give up after this many wall-clock seconds (exit 124)");
  phonesim::addEngineOption(runCmd);

  phonesim::serve::ServeOptions serve;
  auto* serveCmd = phonesim::serve::addServeCommand(app, serve);

  std::string image;
  auto* infoCmd = app.add_subcommand("info", "what a module image holds");
  infoCmd->add_option("image", image, "module image")->required();
  auto* keysCmd = app.add_subcommand("keys", "key names and codes");
  auto* fontsCmd = app.add_subcommand("fonts", "font names and codes");
  auto* iconsCmd = app.add_subcommand("icons", "built-in icons");
  auto* servicesCmd = app.add_subcommand("services", "the firmware's services");
  auto* profilesCmd = app.add_subcommand("profiles", "the named phone profiles (phone profile=NAME, serve --profile NAME)");
  std::string newName, newDir;
  auto* newCmd = app.add_subcommand("new", "make a ready applet project in DIR (default ./NAME)");
  newCmd->add_option("name", newName, "the applet's name")->required();
  newCmd->add_option("dir", newDir, "the project's folder, new or empty");
  bool markdown = false;
  servicesCmd->add_flag("--markdown", markdown, "as the Markdown table of docs/firmware.md");

  // Looks at the command word before the parser does, so that a mistyped one gets a single line
  // listing the commands. A first word starting with '-' is an option and is left to the parser,
  // as is an empty command line.
  if (argc > 1 && argv[1][0] != '-') {
    std::string name = argv[1];
    std::string known;
    bool found = false;
    // The filter that accepts everything is needed: without a filter CLI11 returns the subcommands
    // already parsed, and nothing has been parsed yet.
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      known += (known.empty() ? "" : ", ") + sub->get_name();
      found = found || sub->get_name() == name;
    }
    if (!found) {
      std::cerr << "phonesim: unknown command '" << name << "'; the commands are " << known
                << " (phonesim --help)\n";
      return phonesim::kExitUsage;
    }
  }
  // A status here means the program is done before any command has run; without one the options
  // are filled in and the chosen command follows.
  if (auto status = phonesim::parseCommandLine(app, argc, argv)) return *status;

  return phonesim::runCommand([&]() -> int {
    // A subcommand converts to true when it was named on the command line, and
    // require_subcommand(1) lets exactly one be.
    if (*runCmd) {
      // Has to come before runScenarios so that threads started there inherit the blocked signals.
      // The timeout counts from this point, and the other commands keep their usual signal
      // handling.
      endRunEarlyWhenAsked(run.timeoutSeconds);
      return phonesim::runScenarios(run);
    }
    // execServe is given the raw argument vector, not the ServeOptions declared above.
    if (*serveCmd) return phonesim::serve::execServe(argc, argv);
    if (*newCmd) return phonesim::newProject(newName, newDir, phonesim::kitPaths().templates, std::cout, std::cerr);
    if (*infoCmd) return core::printImageInfo(image, std::cout) ? phonesim::kExitHeld : phonesim::kExitUsage;
    if (*keysCmd) return phonesim::printKeys(std::cout);
    if (*profilesCmd) return phonesim::printPhoneProfiles(std::cout);
    // These three printers give no status of their own, so they share the successful return below.
    if (*fontsCmd) core::printFonts(std::cout);
    else if (*iconsCmd) core::printIcons(std::cout);
    else if (*servicesCmd) core::printServices(std::cout, markdown);
    else return phonesim::kExitUsage;
    return phonesim::kExitHeld;
  });
}

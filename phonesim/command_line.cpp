/*
 * Reads the command line, runs commands and starts the server program. parseCommandLine gives a
 * status only when the program should end there, and runCommand turns a command's exception into
 * one line and a status. addServeCommand ties the options to the caller's ServeOptions, which
 * CLI11 fills during the parse, so that object must still be alive then. execServe passes the
 * arguments on unparsed.
 */
#include "phonesim/command_line.h"
#include "phonesim/exit_status.h"
#include "phonesim/kit_paths.h"
#include "phonesim/phone_profiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "emulator/cpu.h"

namespace phonesim {

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    // CLI11 reports --help as a ParseError too, with code 0. Its many other codes are folded into
    // the one usage status.
    return code == 0 ? kExitHeld : kExitUsage;
  }
  return std::nullopt;
}

int runCommand(const std::function<int()>& command) {
  try {
    return command();
  } catch (const std::exception& e) {
    std::cerr << "phonesim: " << e.what() << "\n";
  }
  return kExitUsage;
}

void addEngineOption(CLI::App* command) {
  // The callback dereferences what engineNamed returns, so a name added to the check must be one
  // that engineNamed knows.
  command
      ->add_option_function<std::string>(
          "--engine", [](const std::string& name) { emu::setDefaultEngine(*emu::engineNamed(name)); },
          "CPU engine: dynarmic (the default), or unicorn, the reference it is checked against")
      ->check(CLI::IsMember({"dynarmic", "unicorn"}));
}

namespace serve {

CLI::App* addServeCommand(CLI::App& app, ServeOptions& serve) {
  const KitPaths kit = kitPaths();
  // Preset before the parse, so these hold when no option is given. --applets fills moreApplets
  // and so adds to this folder, while --web replaces its preset.
  serve.applets = kit.applets;
  serve.web = kit.web;
  auto* serveCmd = app.add_subcommand("serve", "the phone in a browser");
  serveCmd->add_option("--host", serve.host, "address to listen on")->capture_default_str();
  serveCmd->add_option("--port", serve.port, "port to listen on (0: any free port)")->capture_default_str()->check(CLI::Range(0, 65535));
  serveCmd->add_option("--folder22", serve.folder22, "host folder that is the phone's folder 22 (default: a fresh temporary one)");
  serveCmd->add_option("--start", serve.start, "applets to start at once, e.g. Noctavo,Buzzlet")->delimiter(',');
  serveCmd->add_option("--speed", serve.speed, "virtual time per wall-clock time")->capture_default_str()->check(CLI::Range(0.001, 1000.0));
  serveCmd->add_option("--applets", serve.moreApplets,
                       "also offer the applets of this folder (and watch it for rebuilt images); may be repeated");
  serveCmd->add_option("--web", serve.web, "folder of the page's files");
  serveCmd->add_option("--token-file", serve.tokenFile,
                       "keep the token in this file (owner-only), so open pages reconnect after a restart");
  serveCmd->add_option("--profile", serve.profile, "start with this phone profile (phonesim profiles lists them)")
      ->check([](const std::string& name) {
        // CLI11 takes an empty string from a check as a pass and other text as the error to print.
        return findPhoneProfile(name) ? "" : "no phone profile '" + name + "' (the profiles are: " + phoneProfileNames() + ")";
      });
  serveCmd->add_option("--gdb", serve.gdb, "let a debugger attach at [HOST:]PORT (host 127.0.0.1 unless given)");
  addEngineOption(serveCmd);
  return serveCmd;
}

int execServe(int argc, char** argv) {
  const std::string program = (programFolder() / "phonesim-serve").string();
  // The first pointer leads into program's own characters, so program must stay alive and
  // unchanged until execv.
  std::vector<char*> args{const_cast<char*>(program.c_str())};
  for (int i = 1; i < argc; i++) args.push_back(argv[i]);
  // execv finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  // A successful execv drops this process's unwritten buffers, so pending output has to go out
  // first.
  std::cout.flush();
  ::execv(program.c_str(), args.data());
  std::cerr << "phonesim: cannot start " << program << ": " << std::strerror(errno) << "\n";
  return kExitUsage;
}

}  // namespace serve
}  // namespace phonesim

// What phonesim and phonesim-serve share of the command line. `phonesim serve` is read by
// phonesim and then handed to phonesim-serve, the program beside it that holds the web server:
// so `phonesim run` and the reference commands start without loading the server's libraries (a
// web server, TLS and compression), which cost a third of every start-up.
#pragma once
#include <functional>
#include <optional>

#include <CLI/CLI.hpp>

#include "phonesim/serve/serve.h"

namespace phonesim {

// Reads the command line into app: nullopt to go on, else the exit status to end with (0 after
// --help, 2 for a usage error, whose message it has printed).
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);
// Runs the command: its exit status, or 2 when it throws (one line on stderr, never an abort).
int runCommand(const std::function<int()>& command);

// Adds --engine dynarmic|unicorn to a command: the CPU engine of the phones it makes.
void addEngineOption(CLI::App* command);

namespace serve {

// Adds the `serve` subcommand with its options, read into options (preset to the defaults).
CLI::App* addServeCommand(CLI::App& app, ServeOptions& options);

// Runs phonesim-serve from the folder of this program with these arguments, in place of this
// process (the same process id, so signals reach it). Answers only when that fails: exit status 2.
int execServe(int argc, char** argv);

}  // namespace serve
}  // namespace phonesim

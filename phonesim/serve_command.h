// The command line of `phonesim serve`, which phonesim reads and then hands to phonesim-serve,
// the program beside it that holds the web server: so `phonesim run` and the reference commands
// start without loading the server's libraries (a web server, TLS and compression), which cost
// a third of every start-up.
#pragma once
#include <CLI/CLI.hpp>

#include "phonesim/serve.h"

namespace phonesim::serve {

// Adds the `serve` subcommand with its options, read into options (preset to the defaults).
CLI::App* addServeCommand(CLI::App& app, ServeOptions& options);

// Runs phonesim-serve from the folder of this program with these arguments, in place of this
// process (the same process id, so signals reach it). Answers only when that fails: exit status 2.
int execServe(int argc, char** argv);

}  // namespace phonesim::serve

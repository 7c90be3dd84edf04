// What phonesim and phonesim-serve exit with, from the one list in exit_statuses.def.
#pragma once
#include <string>

namespace phonesim {

enum ExitStatus : int {
#define EXIT_STATUS(name, number, meaning) name = number,
#include "phonesim/exit_statuses.def"
};

// A run ended by the signal SIGNAL: 130 for Ctrl-C, 143 for SIGTERM.
constexpr int exitBySignal(int signal) { return 128 + signal; }

// "Exit status:" and one line per status, number and meaning, as `phonesim --help` ends.
std::string exitStatusHelp();

}  // namespace phonesim

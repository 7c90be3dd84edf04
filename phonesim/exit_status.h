// What phonesim and phonesim-serve exit with, from the one list in exit_statuses.def.
#pragma once
#include <cstddef>
#include <string_view>

namespace phonesim {

enum ExitStatus : int {
#define EXIT_STATUS(name, number, meaning) name = number,
#include "phonesim/exit_statuses.def"
};

// A run ended by the signal SIGNAL: 130 for Ctrl-C, 143 for SIGTERM.
constexpr int exitBySignal(int signal) { return 128 + signal; }

// "Exit status:" and one line per status, its number and meaning, as `phonesim --help` ends;
// made when compiling.
struct ExitStatusHelp {
  char chars[1024]{};
  size_t size = 0;
  std::string_view text() const { return {chars, size}; }
};
inline constexpr ExitStatusHelp kExitStatusHelp = [] {
  ExitStatusHelp help;
  auto put = [&help](std::string_view part) {
    for (char c : part) help.chars[help.size++] = c;
  };
  auto line = [&put](int number, std::string_view meaning) {
    char digits[4]{};
    int count = 0;
    for (; number > 0 || count == 0; number /= 10) digits[count++] = char('0' + number % 10);
    put("\n  ");
    for (int i = count - 1; i >= 0; i--) put({&digits[i], 1});
    for (int i = count; i < 5; i++) put(" ");
    put(meaning);
  };
  put("Exit status:");
#define EXIT_STATUS(name, number, meaning) line(number, meaning);
#include "phonesim/exit_statuses.def"
  return help;
}();

}  // namespace phonesim

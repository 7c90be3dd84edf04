/*
 * Builds the exit status part of the help by expanding exit_statuses.def into one line per entry.
 */
#include "phonesim/exit_status.h"

namespace phonesim {

std::string exitStatusHelp() {
  std::string text = "Exit status:";
  auto line = [&text](int number, const char* meaning) {
    std::string code = std::to_string(number);
    // Pads to five columns: "2" gets four spaces, "130" two.
    text += "\n  " + code + std::string(5 - code.size(), ' ') + meaning;
  };
#define EXIT_STATUS(name, number, meaning) line(number, meaning);
#include "phonesim/exit_statuses.def"
  return text;
}

}  // namespace phonesim

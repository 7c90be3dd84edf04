// `phonesim run`: scenarios to exit status.
#pragma once
#include <string>
#include <vector>

namespace phonesim {

struct RunArgs {
  std::vector<std::string> scenarios;
  std::string folder22, trace, shots, gif, applets;
  std::string gdb;  // [HOST:]PORT: wait for a debugger there before the first line
  bool stats = false, quiet = false, profile = false;
  double timeoutSeconds = 0;
};

// 0 all held, 1 an expectation failed, 2 a bad scenario or usage, 3 a guest fault (the run
// stops at the step that faulted), 130 the debugger killed the run.
int runScenarios(const RunArgs& args);

}  // namespace phonesim

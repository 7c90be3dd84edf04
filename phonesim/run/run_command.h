// `phonesim run`: scenarios to exit status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/monitor/trace_file.h"

namespace phonesim {

struct RunArgs {
  std::vector<std::string> scenarios;
  std::string folder22, trace, shots, gif, applets;
  std::string gdb;  // [HOST:]PORT: wait for a debugger there before the first line
  bool stats = false, quiet = false, profile = false;
  double timeoutSeconds = 0;
  uint64_t traceLimit = fw::TraceFile::kDefaultLimit;  // --trace-limit: bytes the trace file may take
};

// The run's ExitStatus (exit_status.h): a guest fault stops the run at the step that faulted.
int runScenarios(const RunArgs& args);

}  // namespace phonesim

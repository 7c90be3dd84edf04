// What phonesim and phonesim-serve exit with (`phonesim --help` lists it).
#pragma once

namespace phonesim {

enum ExitStatus : int {
  kExitHeld = 0,         // every expectation held; a listing printed; serve stopped by a signal
  kExitFailed = 1,       // an expectation failed; serve's phone did not stop in time
  kExitUsage = 2,        // a usage error, a bad scenario line, a port in use
  kExitGuestFault = 3,   // a guest fault or a watchdog stop
  kExitTimedOut = 124,   // run --timeout ran out
  kExitKilled = 130,     // the debugger killed the run (a signal N ends a run with 128 + N)
};

// A run ended by the signal SIGNAL: 130 for Ctrl-C, 143 for SIGTERM.
constexpr int exitBySignal(int signal) { return 128 + signal; }

}  // namespace phonesim

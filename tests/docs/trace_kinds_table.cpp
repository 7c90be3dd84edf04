// Prints the record kinds table of docs/trace.md from the one list of trace kinds.
#include <iostream>

#include "firmware/monitor/trace_kinds.h"

int main() {
  std::cout << fw::traceKindsTable();
  return 0;
}

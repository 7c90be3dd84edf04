// The scenario parser: any file is parsed or refused with a ScenarioError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "phonesim/scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    phonesim::parseScenario(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.scn");
  } catch (const phonesim::ScenarioError&) {
  }
  return 0;
}

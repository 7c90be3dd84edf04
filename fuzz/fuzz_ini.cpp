// Settings lookup: any text, any key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "firmware/logic/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first line is the key, the rest the settings text.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  std::string_view key = input.substr(0, split);
  std::string_view text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  fw::iniGetValue(text, key);
  return 0;
}

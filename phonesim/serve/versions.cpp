/*
 * Turns a file's bytes into a short text: their hash, then their length, in hex.
 */
#include "phonesim/serve/versions.h"

#include <cstdio>
#include <functional>

namespace phonesim::serve {

std::string contentVersion(std::string_view bytes) {
  char text[24];
  std::snprintf(text, sizeof text, "%016zx-%zx", std::hash<std::string_view>{}(bytes), bytes.size());
  return text;
}

}  // namespace phonesim::serve

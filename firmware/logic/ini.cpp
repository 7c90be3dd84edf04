/*
 * Plain substring search: in "[a]=1\r\n[b]=2" the key "[a]=" yields "1", and a key that ends its
 * line yields "".
 */
#include "firmware/logic/ini.h"

namespace fw {

std::optional<std::string> iniGetValue(std::string_view text, std::string_view key) {
  if (key.empty()) return std::nullopt;
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(at + key.size());
  return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

}  // namespace fw

// Settings lookup: IniGetValue's rule.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The value after the first occurrence of key (brackets included in key), running to the end of
// the line (CR or LF) or of the text. nullopt when the key does not occur.
std::optional<std::string> iniGetValue(std::string_view text, std::string_view key);

}  // namespace fw

// Settings lookup: IniGetValue's rule.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The value after the first occurrence of key (brackets included in key), running to the end of
// the line (CR or LF) or of the text; empty when the key ends its line. nullopt when the key does
// not occur, and for an empty key, which names no setting.
std::optional<std::string> iniGetValue(std::string_view text, std::string_view key);

}  // namespace fw

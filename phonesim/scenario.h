// Scenario files: one command a line, '#' comments, quoted texts, here-documents.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

// "FILE:LINE: what is wrong"
struct ScenarioError : std::runtime_error {
  ScenarioError(const std::string& file, int line, const std::string& message);
  std::string file;
  int line;
  std::string message;
};

struct Word {
  std::string text;     // as written, quotes removed, escapes kept as written
  std::u16string units; // decoded: UTF-8 code points, \n a line break, \xNN a raw unit
  bool quoted = false;
};

struct Command {
  std::string file;
  int line = 0;
  std::string name;          // first word
  std::vector<Word> args;    // the rest
  std::string body;          // here-document text for `file NAME <<END` (\xNN decoded to bytes)
  bool hasBody = false;
  [[noreturn]] void fail(const std::string& message) const;  // throws ScenarioError here
};

std::vector<Command> parseScenario(std::string_view text, const std::string& fileName);
std::vector<Command> readScenario(const std::string& path);  // ScenarioError when unreadable

// "1500", "1500ms", "2s", "1m", "1h" -> milliseconds; nullopt when malformed.
std::optional<uint64_t> parseDuration(std::string_view text);
// "KEY_VOL_UP", "VOL_UP", "0".."9", "STAR", "*", "DIEZ", "#", or a raw number -> key code.
std::optional<int> parseKey(std::string_view text);
// A number in decimal or 0x hexadecimal.
std::optional<int64_t> parseNumber(std::string_view text);

}  // namespace phonesim

// Scenario files: one command a line, '#' comments, quoted texts, here-documents.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

// what() is "FILE:LINE: what is wrong", or "FILE: what is wrong" for line 0 (the whole file).
struct ScenarioError : std::runtime_error {
  ScenarioError(const std::string& file, int line, const std::string& message);
  std::string file;
  int line;
  std::string message;
};

struct Word {
  std::string text;     // as written, quotes removed, escapes kept as written
  std::u16string units; // decoded: UTF-8 code points; in quotes also \n \t \\ \" and \xNN units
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

// Commands whose first argument is a key: there a lone '#' is the key DIEZ, not a comment.
bool takesKey(std::string_view command);

std::vector<Command> parseScenario(std::string_view text, const std::string& fileName);
std::vector<Command> readScenario(const std::string& path);  // ScenarioError when unreadable

// "1500", "1500ms", "2s", "1.5s", "1m", "1h" -> milliseconds; nullopt when malformed, negative,
// not a whole number of milliseconds, or too large.
std::optional<uint64_t> parseDuration(std::string_view text);
// "KEY_VOL_UP", "VOL_UP" (any case), "0".."9", "STAR", "*", "DIEZ", "#", or a raw number of two
// or more characters (a single digit is always the digit key) -> key code.
std::optional<int> parseKey(std::string_view text);
// A number in decimal or 0x hexadecimal, optionally negative.
std::optional<int64_t> parseNumber(std::string_view text);

}  // namespace phonesim

// Scenario files: one command a line, '#' comments, quoted texts, here-documents; the table of
// the language's commands, and the printer that writes commands back as scenario lines.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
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
  std::string text;  // the word's text in UTF-8: quotes removed, escapes of a quoted word applied
  bool quoted = false;
  // The same as 16-bit units (\xNN gives the raw unit NN), worked out when asked for: the reader
  // has made sure that every character has its unit.
  std::u16string units() const;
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

// ---- the language's commands ----

enum CommandFlag : unsigned {
  kTakesKey = 1,     // its first word is a key: there a lone '#' is the key DIEZ, not a comment
  kHostPath = 2,     // it names a host file: the browser phone refuses it
  kImageOrName = 4,  // an applet's name or an image's path: the browser phone refuses a path
  kBeforeStart = 8,  // only before the phone is used (the profile it is made with)
  kCheck = 16,       // a check, not an action: not echoed in the narration, no screenshot after it
  kWaitOnly = 32,    // only lets virtual time pass: a recording writes the time between lines
};

struct CommandInfo {
  std::string_view name;
  unsigned flags;
  std::string_view example;  // a line of it, as the reference shows it
};

std::span<const CommandInfo> scenarioCommands();
const CommandInfo* findCommand(std::string_view name);  // null for no command of the language
bool hasFlag(std::string_view command, CommandFlag flag);
bool namesHostFile(const Command& c);  // reads or writes a host file: kHostPath, `expect screen`
// The word of `start` names an image file rather than an applet: it holds '/' or ends in .elf.
bool isImagePath(std::string_view word);

// ---- reading ----

// Reads commands one at a time, so a long scenario is never held as commands all at once.
class ScenarioReader {
 public:
  // From `offset` in text, whose line is `line` there (a byte order mark counts only at 0).
  ScenarioReader(std::string_view text, std::string file, size_t offset = 0, int line = 1);
  // The next command, or nullopt at the end; ScenarioError for a line that is not well formed.
  std::optional<Command> next();
  // The same into `command`, whose strings are reused: reading a long scenario allocates
  // nothing for lines of short words. False at the end.
  bool next(Command& command);
  // Where the command that next() gave last begins in the text.
  size_t commandOffset() const { return commandOffset_; }
  // The line next() reads next, as written up to its newline ("" at the end), and passing over
  // it unread: for a caller that knows the line already. lineNumber() is the line passed last.
  std::string_view pendingLine() const;
  void skipLine() { nextLine(); }
  int lineNumber() const { return line_; }

 private:
  std::optional<std::string_view> nextLine();
  // The line's words into command's name and arguments; false for a line without any.
  bool splitWords(std::string_view line, Command& command);
  void quotedWord(std::string_view line, size_t& pos, Word& word) const;
  void readBody(const std::string& terminator, std::string& body);
  void appendBodyLine(std::string& body, std::string_view line) const;
  void appendUnits(std::u16string& units, std::string_view text) const;
  void checkUtf8(std::string_view text) const;
  [[noreturn]] void fail(const std::string& message) const;

  std::string_view text_;
  std::string file_;
  size_t pos_;
  int line_;  // the number of the line nextLine() gave last
  size_t commandOffset_ = 0;
  Word head_;                    // the first word of the line read last, whose storage is reused
  mutable std::u16string units_;  // a quoted word's units as they are read
};

std::vector<Command> parseScenario(std::string_view text, const std::string& fileName);
// A scenario file is a regular file of at most this many bytes (a recording with every upload
// of a long session stays far below); anything else is refused with one ScenarioError.
constexpr uint64_t kMaxScenarioBytes = 64u << 20;
std::string readScenarioText(const std::string& path);  // ScenarioError when unreadable
std::vector<Command> readScenario(const std::string& path);

// "1500", "1500ms", "2s", "1.5s", "1m", "1h" -> milliseconds; nullopt when malformed, negative,
// not a whole number of milliseconds, or too large.
std::optional<uint64_t> parseDuration(std::string_view text);
// "KEY_VOL_UP", "VOL_UP" (any case), a key's short name (keyAlias), or a raw number of two or
// more characters (a single digit is always the digit key) -> key code.
std::optional<int> parseKey(std::string_view text);
// The one-character name a key also has: "0".."9" for the digits, "*" and "#"; nullopt for the
// others. `constant` is the key's constant name (KEY_DIGITAL_5).
std::optional<std::string> keyAlias(std::string_view constant);
// A number in decimal or 0x hexadecimal, optionally negative.
std::optional<int64_t> parseNumber(std::string_view text);

// ---- writing: what is printed parses back into the same command ----

// The command's name and words on one line (no here-document).
std::string commandHead(const Command& command);
// The whole command: its head, and for a body the here-document that gives it back byte for byte.
std::string scenarioLine(const Command& command);
// `file NAME <<END` with the bytes as a here-document that writes them exactly.
std::string fileCommandText(const std::string& name, const std::string& bytes);
// The key as scenario lines name it: its short name, else the constant without KEY_, else the code.
std::string keyWord(int key);

}  // namespace phonesim

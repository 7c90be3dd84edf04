// Commands written back as scenario lines, so that reading them again gives the same commands:
// words quoted and escaped where a bare word would read differently, bodies as here-documents
// that give back every byte.
#include <algorithm>

#include "core/phone_core.h"
#include "phonesim/scenario/scenario.h"

namespace phonesim {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string hexEscape(unsigned value) { return {'\\', 'x', kHexDigits[value >> 4 & 15], kHexDigits[value & 15]}; }

bool isControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit < 0xA0); }

// Whether the word reads back as itself without quotes. A lone '#' is a key only right after a
// command that takes one; a last word starting with << would open a here-document.
bool bareReadsBack(const Word& word, bool keyPlace, bool last) {
  if (word.quoted || word.text.empty()) return false;
  if (word.text.starts_with('#') && !(keyPlace && word.text == "#")) return false;
  if (last && word.text.starts_with("<<")) return false;
  const std::u16string units = word.units();
  return std::none_of(units.begin(), units.end(),
                      [](char16_t u) { return u == ' ' || u == '\t' || u == '"' || isControl(u); });
}

std::string quotedText(const std::u16string& units) {
  std::string out = "\"";
  for (char16_t unit : units) {
    switch (unit) {
      case u'\n': out += "\\n"; break;
      case u'\t': out += "\\t"; break;
      case u'\\': out += "\\\\"; break;
      case u'"': out += "\\\""; break;
      default:
        if (isControl(unit)) out += hexEscape(unit);
        else out += fw::unitsToUtf8(std::u16string_view(&unit, 1));
    }
  }
  return out + "\"";
}

std::string printedWord(const Word& word, bool keyPlace, bool last) {
  return bareReadsBack(word, keyPlace, last) ? word.text : quotedText(word.units());
}

bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }

// Body lines that give back the bytes exactly: line feeds as line breaks, every other byte
// that is not plain ASCII as \xNN, long lines joined with a trailing backslash.
std::vector<std::string> bodyLines(const std::string& bytes) {
  constexpr size_t kWidth = 96;
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&](bool joined) {
    lines.push_back(joined ? line + "\\" : line);
    line.clear();
  };
  for (unsigned char c : bytes) {
    if (c == '\n') {
      flush(false);
      continue;
    }
    if (line.size() >= kWidth) flush(true);
    if (plainByte(c)) line += char(c);
    else line += hexEscape(c);
  }
  if (!line.empty() || bytes.empty()) flush(true);  // the last line has no line break of its own
  return lines;
}

std::string terminatorFor(const std::vector<std::string>& lines) {
  std::string word = "END";
  for (int n = 1;; n++) {
    bool taken = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      auto first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
      return first != std::string::npos && line.substr(first, last - first + 1) == word;
    });
    if (!taken) return word;
    word = "END" + std::to_string(n);
  }
}

}  // namespace

std::string commandHead(const Command& command) {
  Word name{command.name, false};
  std::string head = printedWord(name, false, command.args.empty() && !command.hasBody);
  const bool takesKey = hasFlag(command.name, kTakesKey);
  for (size_t i = 0; i < command.args.size(); i++)
    head += " " + printedWord(command.args[i], takesKey && i == 0, i + 1 == command.args.size() && !command.hasBody);
  return head;
}

std::string scenarioLine(const Command& command) {
  std::string text = commandHead(command);
  if (!command.hasBody) return text;
  auto lines = bodyLines(command.body);
  std::string end = terminatorFor(lines);
  text += " <<" + end + "\n";
  for (auto& line : lines) text += line + "\n";
  return text + end;
}

std::string fileCommandText(const std::string& name, const std::string& bytes) {
  Command command;
  command.name = "file";
  command.args.push_back(Word{name, false});
  command.body = bytes;
  command.hasBody = true;
  return scenarioLine(command);
}

}  // namespace phonesim

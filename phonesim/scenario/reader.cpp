/*
 * Reads scenario text into Commands, and turns the words for numbers, durations and keys into
 * values. ScenarioReader walks the text with one cursor: next() takes lines until one holds words,
 * splitWords() fills the command from it, and a last word that starts with << makes readBody()
 * take the following lines as well. The line counter moves with the cursor, so errors name the
 * line being read. The parse functions at the end keep no position and answer nullopt for a
 * malformed word, leaving the message to their caller.
 */
#include "phonesim/scenario/scenario.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>

#include "core/phone_core.h"
#include "firmware/logic/files.h"

namespace phonesim {
namespace {

std::string located(const std::string& file, int line, const std::string& message) {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

constexpr const char* kNotUtf8 = "the text is not UTF-8 of the 16-bit range (write \\xNN for a raw unit)";

// What a byte is to the word splitter: a table, so that scanning a word takes a look-up a byte.
enum ByteKind : uint8_t { kBlank = 1, kQuote = 2, kNotAscii = 4 };
// The kinds are separate bits, so the splitter can OR them over a word and test the sum once at
// its end.
constexpr auto kByteKinds = [] {
  std::array<uint8_t, 256> kinds{};
  kinds[' '] = kinds['\t'] = kBlank;
  kinds['"'] = kQuote;
  for (size_t byte = 0x80; byte < 0x100; byte++) kinds[byte] = kNotAscii;
  return kinds;
}();

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The value of the two hexadecimal digits after "\x" at text[at], or nullopt.
std::optional<uint8_t> hexPair(std::string_view text, size_t at) {
  // Checked before the digits are read, so a line that ends in "\x4" gives nullopt. With both
  // digits there, "4A" is 4 << 4 | 10, which is 74.
  if (at + 2 > text.size()) return std::nullopt;
  const auto high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
  if (!high || !low) return std::nullopt;
  return static_cast<uint8_t>(*high << 4 | *low);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// nextLine() counts a line as it takes it, so the counter starts one below the number of the first
// line. A byte order mark is skipped at offset 0 alone, where a text begins.
ScenarioReader::ScenarioReader(std::string_view text, std::string file, size_t offset, int line)
    : text_(text), file_(std::move(file)), pos_(offset), line_(line - 1) {
  if (offset == 0 && text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

std::optional<std::string_view> ScenarioReader::nextLine() {
  // A line feed at the very end of the text opens no further line: "a\nb\n" gives "a", "b" and
  // then nullopt. A last line without a line feed is still returned.
  if (pos_ >= text_.size()) return std::nullopt;
  const size_t end = text_.find('\n', pos_);
  std::string_view line = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  ++line_;
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Looks at the next line without moving the cursor or the line count. Unlike nextLine(), it leaves
// a carriage return at the end in place.
std::string_view ScenarioReader::pendingLine() const {
  if (pos_ >= text_.size()) return {};
  const size_t end = text_.find('\n', pos_);
  return text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
}

std::optional<Command> ScenarioReader::next() {
  Command command;
  if (!next(command)) return std::nullopt;
  return command;
}

// Fills a command the caller may pass again and again, so its strings and words keep their
// storage. All its fields are set anew here, since it may still hold the previous command.
bool ScenarioReader::next(Command& command) {
  size_t start;
  do {
    start = pos_;
    const auto line = nextLine();
    if (!line) return false;
    if (splitWords(*line, command)) break;
  } while (true);
  // The offset where the command's own line starts, past the blank and comment lines skipped
  // before it.
  commandOffset_ = start;
  if (command.file != file_) command.file.assign(file_);
  // Taken before the body is read, because readBody() moves line_ on to the terminator line.
  command.line = line_;
  command.hasBody = false;
  command.body.clear();
  // A quoted "<<END" is an ordinary argument; the bare word opens a here-document and is removed
  // from the arguments.
  if (!command.args.empty() && !command.args.back().quoted && command.args.back().text.starts_with("<<")) {
    const std::string terminator = command.args.back().text.substr(2);
    if (terminator.empty()) fail("a here-document needs its end word right after <<");
    command.args.pop_back();
    readBody(terminator, command.body);
    command.hasBody = true;
  }
  return true;
}

void ScenarioReader::fail(const std::string& message) const { throw ScenarioError(file_, line_, message); }

// Appends text as 16-bit units: a unit for each character.
void ScenarioReader::appendUnits(std::u16string& units, std::string_view text) const {
  auto decoded = fw::utf8ToUnitsExact(text);
  if (!decoded) fail(kNotUtf8);
  units += *decoded;
}

// Fails unless every character of text has its 16-bit unit.
void ScenarioReader::checkUtf8(std::string_view text) const {
  if (!fw::utf8ToUnitsExact(text)) fail(kNotUtf8);
}

// The line's first word goes to the command's name, the others to its arguments, each into the
// storage the command had, so that a line of short words allocates nothing.
bool ScenarioReader::splitWords(std::string_view line, Command& command) {
  size_t count = 0;
  // Hands out the place for the next word: the first is head_, the second args[0], the third
  // args[1]. Arguments left from an earlier command are overwritten, and new ones are added when
  // those run out.
  auto nextWord = [&]() -> Word& {
    if (count++ == 0) return head_;
    if (command.args.size() < count - 1) command.args.emplace_back();
    return command.args[count - 2];
  };
  size_t pos = 0;
  while (true) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    if (pos >= line.size()) break;
    if (line[pos] == '"') {
      quotedWord(line, pos, nextWord());
      continue;
    }
    size_t end = pos;
    unsigned seen = 0;  // the kinds of byte in the word
    for (; end < line.size(); ++end) {
      const unsigned kind = kByteKinds[static_cast<unsigned char>(line[end])];
      if (kind & kBlank) break;
      seen |= kind;
    }
    const std::string_view text = line.substr(pos, end - pos);
    // A '#' starts a comment at the start of a word, not inside one: a#b stays whole. The
    // exception is a lone '#' as the first argument of a command that takes a key, where count is
    // 1 because head_ alone has been read. Leaving the loop before the two tests below means that
    // a comment may hold quotes or bytes that are not UTF-8.
    if (text.front() == '#' && !(text == "#" && count == 1 && hasFlag(head_.text, kTakesKey))) {
      break;  // a comment runs to the end of the line
    }
    if (seen & kQuote) fail("a double quote inside a word (quote the whole word)");
    if (seen & kNotAscii) checkUtf8(text);
    Word& word = nextWord();
    word.text.assign(text);
    word.quoted = false;
    pos = end;
  }
  if (count == 0) return false;
  command.name.assign(head_.text);
  // Drops the arguments left over when the previous command had more of them.
  command.args.resize(count - 1);
  return true;
}

// The quoted word that starts at line[pos], into word; pos ends after its closing quote.
void ScenarioReader::quotedWord(std::string_view line, size_t& pos, Word& word) const {
  word.quoted = true;
  // A scratch buffer shared by calls, so its contents last until the next quoted word. Text
  // between escapes is decoded in whole runs, from plain up to the next backslash or the closing
  // quote. Scanning by byte is enough to find those, because no byte of a longer UTF-8 character
  // equals an ASCII one.
  std::u16string& units = units_;
  units.clear();
  size_t plain = ++pos;  // start of the text not yet decoded
  auto flush = [&](size_t end) { appendUnits(units, line.substr(plain, end - plain)); };
  while (true) {
    if (pos >= line.size()) fail("unterminated quote");
    const char c = line[pos];
    if (c == '"') break;
    if (c != '\\') {
      ++pos;
      continue;
    }
    // The run before the escape goes in first, to keep the order. For "a\x41b" that is a, then the
    // unit 0x41, and plain then stands at b.
    flush(pos);
    if (pos + 1 >= line.size()) fail("unterminated quote");
    const char escape = line[pos + 1];
    size_t length = 2;
    switch (escape) {
      case 'n': units += u'\n'; break;
      case 't': units += u'\t'; break;
      case '\\': units += u'\\'; break;
      case '"': units += u'"'; break;
      case 'x': {
        const auto value = hexPair(line, pos + 2);
        if (!value) fail("bad escape \\x: it takes two hexadecimal digits, as in \\x0A");
        // A 16-bit unit, not a byte: \xE9 gives 0x00E9 here, while in a here-document body it
        // gives the single byte 0xE9.
        units += static_cast<char16_t>(*value);
        length = 4;
        break;
      }
      default: fail(std::string("bad escape \\") + escape);
    }
    pos += length;
    plain = pos;
  }
  flush(pos);
  // The word keeps its decoded text, without quotes or escapes; quoted is what still tells it from
  // a bare word.
  word.text = fw::unitsToUtf8(units);
  ++pos;
  if (pos < line.size() && !isBlank(line[pos])) fail("text right after a closing quote");
}

// The lines after the current one up to the terminator line, which is read too.
void ScenarioReader::readBody(const std::string& terminator, std::string& body) {
  // Kept for the error below: when the terminator is missing, line_ has reached the end of the
  // text, but the line to name is the one with the <<.
  const int opening = line_;
  while (const auto line = nextLine()) {
    // Blanks around the end word are ignored, so it may be indented. The line is compared before
    // its escapes are decoded, and body lines keep their own blanks.
    if (trimmed(*line) == terminator) return;
    appendBodyLine(body, *line);
  }
  throw ScenarioError(file_, opening, "here-document <<" + terminator + " has no " + terminator + " line");
}

// \xNN is a raw byte; a backslash that ends the line joins it to the next without a line
// break; every other byte is copied as it is.
void ScenarioReader::appendBodyLine(std::string& body, std::string_view line) const {
  // "ab\" followed by "cd" gives "abcd" and one line break. A body line that must end in a real
  // backslash can write it as \x5C, which does not join.
  const bool joined = line.ends_with('\\');
  if (joined) line.remove_suffix(1);
  for (size_t pos = 0; pos < line.size(); ++pos) {
    // \x is the one escape in a body, so \n stays two characters and a lone backslash is copied.
    if (line[pos] != '\\' || pos + 1 >= line.size() || line[pos + 1] != 'x') {
      body += line[pos];
      continue;
    }
    const auto value = hexPair(line, pos + 2);
    if (!value) fail("bad escape \\x: it takes two hexadecimal digits, as in \\x0A");
    body += static_cast<char>(*value);
    // Three here and one from the loop step over the four characters of \xNN.
    pos += 3;
  }
  if (!joined) body += '\n';
}

namespace {

struct NamedConstant {
  std::string_view name;
  uint32_t value;
};

// The definitions list is expanded with PAGE_EVENT empty, so its CONST entries alone become rows.
constexpr NamedConstant kConstants[] = {
#define CONST(index, name, value) {#name, value},
#define PAGE_EVENT(index, name, code)
#include "runtime/constants.def"
#undef CONST
#undef PAGE_EVENT
};

struct KeyConstant {
  std::string_view name;
  int code;
};

// The keys among the constants, in their order.
std::span<const KeyConstant> keyConstants() {
  static const std::vector<KeyConstant> keys = [] {
    std::vector<KeyConstant> found;
    for (const auto& constant : kConstants)
      if (constant.name.starts_with("KEY_")) found.push_back({constant.name, static_cast<int>(constant.value)});
    return found;
  }();
  return keys;
}

// The one-character name of a key constant ("5", "*", "#"), or "" for none.
std::string_view aliasOf(std::string_view constant) {
  // The prefix has 12 characters, so a length of 13 leaves exactly one: KEY_DIGITAL_5 gives "5".
  // The result is a view into the argument or a literal, and must not outlive the argument.
  if (constant.starts_with("KEY_DIGITAL_") && constant.size() == 13) return constant.substr(12);
  if (constant == "KEY_STAR") return "*";
  if (constant == "KEY_DIEZ") return "#";
  return {};
}

std::optional<int> keyByName(std::string_view name) {
  for (const auto& key : keyConstants())
    if (key.name == name) return key.code;
  return std::nullopt;
}

std::optional<uint64_t> parseUnsigned(std::string_view text, int base) {
  uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The number must take up the whole text: "12a" stops at the a and is refused. A sign, a blank
  // or a value beyond 64 bits is refused as well.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ScenarioError::ScenarioError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(located(file, line, message)), file(file), line(line), message(message) {}

std::u16string Word::units() const { return fw::utf8ToUnits(text); }

void Command::fail(const std::string& message) const { throw ScenarioError(file, line, message); }

std::vector<Command> parseScenario(std::string_view text, const std::string& fileName) {
  std::vector<Command> commands;
  ScenarioReader reader(text, fileName);
  while (auto command = reader.next()) commands.push_back(std::move(*command));
  return commands;
}

std::string readScenarioText(const std::string& path) {
  fw::WholeFile file = fw::readRegularFile(path, kMaxScenarioBytes);
  switch (file.problem) {
    case fw::WholeFile::kUnreadable: throw ScenarioError(path, 0, "cannot be read");
    case fw::WholeFile::kNotRegular: {
      std::error_code error;
      // A directory gets the same message as an unreadable file. The form with an error code is
      // used so that the query itself does not throw.
      if (std::filesystem::is_directory(path, error)) throw ScenarioError(path, 0, "cannot be read");
      throw ScenarioError(path, 0, "cannot be read: not a regular file (a pipe or a device)");
    }
    case fw::WholeFile::kTooLarge:
      throw ScenarioError(path, 0, "is larger than a scenario may be (" + std::to_string(file.size) + " bytes, at most " +
                                       std::to_string(kMaxScenarioBytes) + ")");
    case fw::WholeFile::kRead: break;
  }
  return std::move(file.bytes);
}

std::vector<Command> readScenario(const std::string& path) { return parseScenario(readScenarioText(path), path); }

std::optional<int64_t> parseNumber(std::string_view text) {
  // The sign comes before the base prefix, so "-0x10" is -16. A second minus is left in the text
  // and refused by parseUnsigned().
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const auto magnitude = parseUnsigned(hex ? text.substr(2) : text, hex ? 16 : 10);
  if (!magnitude) return std::nullopt;
  if (negative) {
    // The negative range reaches one further than the positive: a magnitude of 9223372036854775808
    // is accepted with a minus and refused without. Negating it as an unsigned value avoids signed
    // overflow for that case.
    if (*magnitude > uint64_t{INT64_MAX} + 1) return std::nullopt;
    return static_cast<int64_t>(0 - *magnitude);
  }
  if (*magnitude > uint64_t{INT64_MAX}) return std::nullopt;
  return static_cast<int64_t>(*magnitude);
}

std::optional<uint64_t> parseDuration(std::string_view text) {
  struct Unit {
    std::string_view suffix;
    uint64_t ms;
  };
  // "ms" has to come before "s": otherwise "5ms" would lose its s and leave "5m", which is not a
  // number. A text without a suffix counts as milliseconds.
  static constexpr Unit kUnits[] = {{"ms", 1}, {"s", 1000}, {"m", 60000}, {"h", 3600000}};
  uint64_t unit = 1;
  for (const auto& candidate : kUnits) {
    if (text.ends_with(candidate.suffix)) {
      text.remove_suffix(candidate.suffix.size());
      unit = candidate.ms;
      break;
    }
  }
  const size_t dot = text.find('.');
  // Digits are needed on both sides of a dot, so ".5s" fails here and "1.s" fails at the fraction.
  const auto whole = parseUnsigned(text.substr(0, dot), 10);
  uint64_t result;
  if (!whole || __builtin_mul_overflow(*whole, unit, &result)) return std::nullopt;
  if (dot == std::string_view::npos) return result;

  // A fraction must come to a whole number of milliseconds: 1.5s is 1500, 1.5ms is refused.
  const std::string_view digits = text.substr(dot + 1);
  const auto fraction = parseUnsigned(digits, 10);
  // At most 12 digits, which keeps the power of ten below well inside 64 bits.
  if (!fraction || digits.size() > 12) return std::nullopt;
  uint64_t scale = 1;
  for (size_t i = 0; i < digits.size(); ++i) scale *= 10;
  uint64_t scaled;
  // For "1.5m" the fraction is 5 * 60000 = 300000, divided by 10 gives 30000, and added to 60000
  // makes 90000. A remainder means a part of a millisecond and is refused.
  if (__builtin_mul_overflow(*fraction, unit, &scaled) || scaled % scale != 0 ||
      __builtin_add_overflow(result, scaled / scale, &result)) {
    return std::nullopt;
  }
  return result;
}

std::optional<std::string> keyAlias(std::string_view constant) {
  const std::string_view alias = aliasOf(constant);
  if (alias.empty()) return std::nullopt;
  return std::string(alias);
}

std::optional<int> parseKey(std::string_view text) {
  // One character is tried as an alias first, so "5" is the digit key and not code 5.
  if (text.size() == 1) {
    // The one-character names, found once.
    static const std::vector<std::pair<char, int>> aliases = [] {
      std::vector<std::pair<char, int>> found;
      for (const auto& key : keyConstants())
        if (const std::string_view alias = aliasOf(key.name); !alias.empty()) found.emplace_back(alias[0], key.code);
      return found;
    }();
    for (const auto& [alias, code] : aliases)
      if (alias == text[0]) return code;
  }
  // The name in capitals, KEY_ put before it when it lacks that; no key's name is that long.
  constexpr std::string_view kPrefix = "KEY_";
  char name[64];
  if (text.size() <= sizeof name - kPrefix.size()) {
    kPrefix.copy(name, kPrefix.size());
    for (size_t i = 0; i < text.size(); i++) {
      const char c = text[i];
      name[kPrefix.size() + i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view upper(name + kPrefix.size(), text.size());
    // The buffer already starts with KEY_, so "vol_up" is looked up as KEY_VOL_UP from its start,
    // while a text that brings its own prefix is looked up from behind it. The views carry their
    // length; the buffer has no terminating zero.
    const std::string_view full = upper.starts_with(kPrefix) ? upper : std::string_view(name, kPrefix.size() + text.size());
    if (const auto code = keyByName(full)) return code;
  }
  // Names are tried before numbers, and a number needs two characters: "05" is code 5, which "5"
  // cannot express.
  if (text.size() < 2) return std::nullopt;
  const auto number = parseNumber(text);
  if (!number || *number < 0 || *number > INT_MAX) return std::nullopt;
  return static_cast<int>(*number);
}

// The reverse of parseKey() for named keys: the first constant with the code gives its alias, or
// else its name without the four characters of KEY_. A code that no key constant has is written in
// decimal.
std::string keyWord(int key) {
  for (const auto& constant : keyConstants()) {
    if (constant.code != key) continue;
    if (const std::string_view alias = aliasOf(constant.name); !alias.empty()) return std::string(alias);
    return std::string(constant.name.substr(4));
  }
  return std::to_string(key);
}

}  // namespace phonesim

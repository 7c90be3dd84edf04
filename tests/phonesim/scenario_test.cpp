/*
 * Runs scenario source text through the parser and checks what comes out: commands with their
 * lines and words, here-document bodies, and the exact wording of errors. Text goes in through
 * parseScenario, or from disk through readScenario, and rejected input must come back as a
 * ScenarioError whose what() starts with the file name. The readers for durations, keys and
 * numbers are tested apart from the parser, and they answer bad text with an empty optional
 * instead of throwing. Tests that need files make them under testing::TempDir() and remove them at
 * the end.
 */
#include "phonesim/scenario/scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace phonesim {
namespace {

// Keeps just the decoded text of the words. Whether a word was quoted is lost here, so tests that
// care look at the Command itself.
std::vector<std::string> texts(const Command& command) {
  std::vector<std::string> out;
  for (const auto& word : command.args) out.push_back(word.text);
  return out;
}

TEST(Scenario, CommandsWordsAndComments) {
  // What a # means depends on where it stands. Right after press or hold it is the key, even with
  // a comment behind it; after screensaver it opens a comment, so that command has no words.
  // Inside a word, as in a#b.png, or inside quotes it is plain text.
  const auto commands = parseScenario(
      "# a tour of Buzzlet\n"
      "\n"
      "   # indented comment\n"
      "phone chip=0x8040 display=240x320   lang=en\n"
      "start Buzzlet   # loads the image\n"
      "press #\n"
      "press # # the diez key, then a comment\n"
      "hold\t#\t2s\n"
      "wait 1s # settle\n"
      "wait 1s #settle too\n"
      "screensaver # now\n"
      "shot a#b.png\n"
      "expect box \"Orvane # is a text\"  # but this is not\r\n"
      "about \"Noctavo 1.06Debug \"\n",
      "tour.scn");
  ASSERT_EQ(commands.size(), 11u);
  const struct {
    int line;
    const char* name;
    std::vector<std::string> args;
  } expected[] = {
      {4, "phone", {"chip=0x8040", "display=240x320", "lang=en"}},
      {5, "start", {"Buzzlet"}},
      {6, "press", {"#"}},
      {7, "press", {"#"}},
      {8, "hold", {"#", "2s"}},
      {9, "wait", {"1s"}},
      {10, "wait", {"1s"}},
      {11, "screensaver", {}},
      {12, "shot", {"a#b.png"}},
      {13, "expect", {"box", "Orvane # is a text"}},
      {14, "about", {"Noctavo 1.06Debug "}},
  };
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(commands[i].file, "tour.scn");
    EXPECT_EQ(commands[i].line, expected[i].line);
    EXPECT_EQ(commands[i].name, expected[i].name);
    EXPECT_EQ(texts(commands[i]), expected[i].args);
    EXPECT_FALSE(commands[i].hasBody);
  }
  // Quoting is kept word by word: box is bare, the text after it is quoted. The last command shows
  // that a space before the closing quote survives.
  EXPECT_TRUE(commands[9].args[1].quoted);
  EXPECT_FALSE(commands[9].args[0].quoted);
  EXPECT_EQ(commands[10].args[0].units(), u"Noctavo 1.06Debug ");
}

TEST(Scenario, QuotedEscapesAndUtf8Decode) {
  const struct {
    const char* source;
    std::u16string units;
  } cases[] = {
      {R"("Orvane\nis already running")", u"Orvane\nis already running"},
      {R"("a\tb\\c\"d")", u"a\tb\\c\"d"},
      {R"("\xC0\xff!")", u"\u00C0\u00FF!"},  // raw units, not decoded
      {"\"\xD0\x9F\xD1\x80\xD0\xB8\"", u"\u041F\u0440\u0438"},
      {"\xD0\x9F\xD0\xB8", u"\u041F\u0438"},  // unquoted words are decoded too
      {R"("")", u""},
      {R"(plain\n)", u"plain\\n"},  // escapes belong to quoted words only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // The word expect is put in front so that the case becomes the command's single argument. The
    // parser does not check here that the argument makes sense to expect.
    const auto commands = parseScenario(std::string("expect ") + c.source, "t");
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_EQ(commands[0].args.size(), 1u);
    EXPECT_EQ(commands[0].args[0].units(), c.units);
  }
  // \x41 gives the unit of the letter A, and \xCE the unit U+00CE, which text holds as the two
  // UTF-8 bytes C3 8E. An escape in a quoted word therefore names a 16-bit unit, while in a
  // here-document it names one byte.
  const auto decoded = parseScenario(R"(expect "a\x41\n\xCE")", "t");
  EXPECT_EQ(decoded[0].args[0].text, "aA\n\u00CE") << "text is the word's units in UTF-8";
}

TEST(Scenario, HereDocuments) {
  // A carriage return before a line break is dropped, a backslash at a line's end joins it to the
  // next line, and the end word is found even with blanks around it. A # or a quote has no meaning
  // inside a body.
  const auto commands = parseScenario(
      "file Noctavo.ini <<END\n"
      "[SECONDS]0x1;\r\n"
      "  # not a comment in here, \"nor a quote\n"
      "raw \\x00\\xFF bytes, a lone \\ stays\n"
      "joined \\\n"
      "line\n"
      "  END  \n"
      "file grinzap/grinzap.ini <<EOF\n"
      "no final break\\\n"
      "EOF\n"
      "file empty.txt <<X\n"
      "X\n"
      "wait 1s\n",
      "t");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_TRUE(commands[0].hasBody);
  EXPECT_EQ(texts(commands[0]), std::vector<std::string>{"Noctavo.ini"});
  // The zero byte is added as a single char, because a string literal converted to std::string
  // would stop at it.
  const std::string body = std::string("[SECONDS]0x1;\n"
                                       "  # not a comment in here, \"nor a quote\n"
                                       "raw ") +
                           '\0' + "\xFF bytes, a lone \\ stays\njoined line\n";
  EXPECT_EQ(commands[0].body, body);
  // The backslash before the EOF line takes away the last line break, which is how a body without
  // one is written.
  EXPECT_EQ(commands[1].body, "no final break");
  EXPECT_EQ(texts(commands[1]), std::vector<std::string>{"grinzap/grinzap.ini"});
  EXPECT_TRUE(commands[2].hasBody);
  EXPECT_EQ(commands[2].body, "");
  EXPECT_EQ(commands[3].name, "wait");
  EXPECT_EQ(commands[3].line, 13);
}

TEST(Scenario, ErrorsNameFileAndLine) {
  // The line reported is where the fault can be mended: a here-document that never ends is
  // reported at the command that opened it, but a bad escape in a body at the body's own line.
  // END2 does not close <<END, since the whole word must match.
  const struct {
    const char* source;
    const char* what;
  } cases[] = {
      {"wait 1s\n\nexpect box \"Orvane\n", "s.scn:3: unterminated quote"},
      {"expect box \"trailing\\", "s.scn:1: unterminated quote"},
      {"wait 1s\nexpect box \"a\\qb\"\n", "s.scn:2: bad escape \\q"},
      {"expect box \"\\x4\"", "s.scn:1: bad escape \\x: it takes two hexadecimal digits, as in \\x0A"},
      {"expect box \"\\xG0\"", "s.scn:1: bad escape \\x: it takes two hexadecimal digits, as in \\x0A"},
      {"wait 1s\nfile a.ini <<END\n[A]1\nEND2\n", "s.scn:2: here-document <<END has no END line"},
      {"file a.ini <<\n", "s.scn:1: a here-document needs its end word right after <<"},
      {"file a.ini <<END\n\\xZZ\nEND\n",
       "s.scn:2: bad escape \\x: it takes two hexadecimal digits, as in \\x0A"},
      {"expect box \"a\"b", "s.scn:1: text right after a closing quote"},
      {"expect box a\"b\"", "s.scn:1: a double quote inside a word (quote the whole word)"},
      {"expect box \"\xFF\"",
       "s.scn:1: the text is not UTF-8 of the 16-bit range (write \\xNN for a raw unit)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      parseScenario(c.source, "s.scn");
      // Reached only if the source was accepted. ADD_FAILURE records the failure without leaving
      // the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ScenarioError& error) {
      EXPECT_STREQ(error.what(), c.what);
    }
  }
}

TEST(Scenario, ReadsAFile) {
  const std::string path = testing::TempDir() + "read_test.scn";
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before it is read.
  std::ofstream(path, std::ios::binary) << "start Buzzlet\nexpect box \"x\n";
  try {
    readScenario(path);
    ADD_FAILURE() << "no error";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(error.what(), path + ":2: unterminated quote");
  }
  // Opening for output truncates, so the valid text replaces the faulty one under the same path.
  std::ofstream(path, std::ios::binary) << "start Buzzlet\n";
  const auto commands = readScenario(path);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].file, path);
  std::remove(path.c_str());
}

TEST(Scenario, ErrorFieldsAndCommandFail) {
  // The parser takes an unknown key as an ordinary word. fail() then adds the command's own file
  // and line, here 2 because of the empty first line.
  const auto commands = parseScenario("\npress NOKEY\n", "k.scn");
  try {
    commands[0].fail("unknown key NOKEY");
    ADD_FAILURE() << "no error";
  } catch (const ScenarioError& error) {
    EXPECT_STREQ(error.what(), "k.scn:2: unknown key NOKEY");
    EXPECT_EQ(error.file, "k.scn");
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.message, "unknown key NOKEY");
  }
  // Neither a missing file nor a directory gives any text, so the message has a path but no line
  // number.
  for (const std::string& path : {std::string("/nonexistent/dir/x.scn"), testing::TempDir()}) {
    try {
      readScenario(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const ScenarioError& error) {
      EXPECT_EQ(error.what(), path + ": cannot be read");
    }
  }
}

// Only a regular file of bounded size is read, as for module images: a device or a named pipe
// is refused at once (a pipe without a writer would block an ordinary open for ever).
TEST(Scenario, RefusesPipesDevicesAndHugeFiles) {
  const std::string pipe = testing::TempDir() + "pipe_test.scn";
  // A pipe left behind by an interrupted run would make mkfifo fail, as it does not replace an
  // existing name.
  std::remove(pipe.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, std::string("/dev/zero")}) {
    try {
      readScenario(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const ScenarioError& error) {
      EXPECT_EQ(error.what(), path + ": cannot be read: not a regular file (a pipe or a device)");
    }
  }
  std::remove(pipe.c_str());
  const std::string huge = testing::TempDir() + "huge_test.scn";
  std::ofstream(huge, std::ios::binary) << "start Buzzlet\n";
  // One byte over the bound is the smallest size that must be refused. The message below spells
  // out both figures, so it has to change together with kMaxScenarioBytes.
  std::filesystem::resize_file(huge, kMaxScenarioBytes + 1);  // sparse: no disk is taken
  try {
    readScenario(huge);
    ADD_FAILURE() << "no error for a file over the bound";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(error.what(), huge + ": is larger than a scenario may be (67108865 bytes, at most 67108864)");
  }
  std::remove(huge.c_str());
}

TEST(Scenario, Durations) {
  // A number without a unit is milliseconds and takes no fraction. With a unit, the result must be
  // whole milliseconds: 0.25s is 250, but 1.0005s would be 1000.5 and is refused. The count in
  // 9999999999999999h fits 64 bits, yet times 3600000 it does not, so the multiplication must be
  // checked too.
  const struct {
    const char* text;
    std::optional<uint64_t> ms;
  } cases[] = {
      {"1500", 1500},       {"1500ms", 1500},  {"2s", 2000},          {"1m", 60000},
      {"1h", 3600000},      {"1.5s", 1500},    {"0.25s", 250},        {"0.001s", 1},
      {"1.5m", 90000},      {"0", 0},          {"0ms", 0},            {"2.000s", 2000},
      {"1.5", std::nullopt},      {"1.0005s", std::nullopt},  {"", std::nullopt},
      {"s", std::nullopt},        {"-1s", std::nullopt},      {"+1s", std::nullopt},
      {".5s", std::nullopt},      {"1.s", std::nullopt},      {"2 s", std::nullopt},
      {"2S", std::nullopt},       {"2sec", std::nullopt},     {"1e3", std::nullopt},
      {"99999999999999999999", std::nullopt},  {"9999999999999999h", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDuration(c.text), c.ms) << c.text;
}

TEST(Scenario, KeysNumbers) {
  // The KEY_ prefix and the letter case do not matter. A single digit means the key with that
  // digit, so 9 is code 19, while 05 has two digits and is read as code 5.
  const struct {
    const char* text;
    std::optional<int> code;
  } keys[] = {
      {"KEY_VOL_UP", 7},  {"VOL_UP", 7},      {"vol_up", 7},      {"KEY_LEFT_SOFT", 1},
      {"ENTER", 3},       {"CAMERA", 43},     {"DIGITAL_0", 10},  {"0", 10},
      {"9", 19},          {"STAR", 20},       {"*", 20},          {"DIEZ", 21},
      {"#", 21},          {"KEY_DIEZ", 21},   {"28", 28},         {"05", 5},
      {"0x2B", 43},       {"KEY_", std::nullopt},  {"VOLUP", std::nullopt},
      {"KBD_SHORT_PRESS", std::nullopt},  {"FONT_E_20R", std::nullopt},
      {"", std::nullopt},  {"-5", std::nullopt},  {"x", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : keys) EXPECT_EQ(parseKey(c.text), c.code) << c.text;

  // The whole text must be the number, with no blank before it or letter after it. INT64_MIN is
  // accepted although its digits without the sign exceed INT64_MAX by one, so the sign has to be
  // known when the range is checked.
  const struct {
    const char* text;
    std::optional<int64_t> value;
  } numbers[] = {
      {"0", 0},  {"42", 42},  {"-42", -42},  {"0x1BD", 0x1BD},  {"0XFF", 255},  {"-0x10", -16},
      {"9223372036854775807", INT64_MAX},  {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},  {"0x", std::nullopt},  {"12a", std::nullopt},
      {"", std::nullopt},  {"-", std::nullopt},  {" 1", std::nullopt},
  };
  for (const auto& c : numbers) EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace phonesim

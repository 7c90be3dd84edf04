// The scenario language as one table: every command in it reads back as the printer writes
// it, every command has what runs it, and the reference in docs/scenarios.md lists exactly the
// table's commands.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "phonesim/run/runner.h"
#include "phonesim/scenario/scenario.h"

namespace phonesim {
namespace {

void expectSame(const Command& printed, const Command& original) {
  EXPECT_EQ(printed.name, original.name);
  ASSERT_EQ(printed.args.size(), original.args.size());
  for (size_t i = 0; i < original.args.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(printed.args[i].text, original.args[i].text);
    EXPECT_EQ(printed.args[i].units(), original.args[i].units());
    if (original.args[i].quoted) {
      EXPECT_TRUE(printed.args[i].quoted) << "a quoted word stays quoted";
    }
  }
  EXPECT_EQ(printed.hasBody, original.hasBody);
  EXPECT_EQ(printed.body, original.body);
}

TEST(Language, EveryCommandReadsBackAsPrinted) {
  std::vector<std::string> lines;
  for (const CommandInfo& command : scenarioCommands()) lines.emplace_back(command.example);
  // Words that only quoting and escapes keep: a carriage return at the end of a line, a lone #
  // that is no key, a last word that would open a here-document, control units, quotes.
  lines.insert(lines.end(), {
                                "about Box\rline\r\r",
                                "about \"ends in CR\\x0D\"",
                                "terminate \"#1\" \"<<END\"",
                                "expect box \"tab\\there, \\\"quoted\\\" \\\\ and \\x01\\x7F\\x85\" icon=0",
                                "expect text \"\\xCE\\xCA \xD0\x9F\"",
                                "hold # 2s",
                                "file \"with space.txt\" <<END\n\\x00\\xFF\\\nEND",
                            });
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const auto original = parseScenario(line, "t");
    ASSERT_EQ(original.size(), 1u);
    const std::string printed = scenarioLine(original[0]);
    const auto again = parseScenario(printed, "t");
    ASSERT_EQ(again.size(), 1u) << printed;
    expectSame(again[0], original[0]);
    EXPECT_EQ(scenarioLine(again[0]), printed) << "printing is stable";
  }
}

// Here-documents written for the recording give back exactly the bytes they were made from.
TEST(Language, FileCommandsRoundTripEveryByte) {
  std::string everyByte;
  for (int b = 0; b < 256; b++) everyByte += char(b);
  const std::string bodies[] = {
      "", "\n", "no line break at the end", "two\nlines\n", "END\n END \nEND1\n", "\\x41 and a \\ backslash\\",
      "windows\r\nlines\r\n", std::string(500, 'a') + "\n" + std::string(97, 'b'), everyByte,
  };
  for (const std::string& body : bodies) {
    for (const char* name : {"plain.txt", "sub/with space.ini"}) {
      auto commands = parseScenario(fileCommandText(name, body), "t");
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].name, "file");
      EXPECT_EQ(commands[0].args.at(0).text, name);
      EXPECT_EQ(commands[0].body, body) << "body of " << body.size() << " bytes";
      // A command rebuilt from what was parsed reads the same once more.
      auto again = parseScenario(scenarioLine(commands[0]), "t");
      EXPECT_EQ(again.at(0).body, body);
    }
  }
}

TEST(Language, CommandsAreWrittenAsTheyWereParsed) {
  for (const char* line : {"about \"Noctavo 1.06Debug \"", "press #", "expect box \"a\\nb\" icon=0", "clock 2026-12-20 09:05:09"}) {
    auto commands = parseScenario(line, "t");
    EXPECT_EQ(scenarioLine(commands.at(0)), line);
  }
}

TEST(Language, EveryCommandHasWhatRunsIt) {
  for (const CommandInfo& command : scenarioCommands()) {
    SCOPED_TRACE(command.example);
    Runner runner(RunOptions{});
    EXPECT_NO_THROW(runner.prepare(parseScenario(command.example, "t.scn")));
  }
  for (const CommandInfo& command : scenarioCommands()) EXPECT_NE(compilerOf(command), nullptr) << command.name;
}

// The first word of each row of the commands table in docs/scenarios.md: the rows from the one
// of `phone` to the table's end.
std::set<std::string> documentedCommands() {
  std::ifstream doc(SCENARIOS_DOC);
  std::set<std::string> names;
  bool inTable = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.starts_with("| `phone ")) inTable = true;
    if (!inTable) continue;
    if (!line.starts_with("| `")) break;
    names.insert(line.substr(3, line.find_first_of(" `", 3) - 3));
  }
  return names;
}

TEST(Language, TheReferenceListsEveryCommandAndNoOther) {
  std::set<std::string> listed;
  for (const CommandInfo& command : scenarioCommands()) listed.emplace(command.name);
  EXPECT_EQ(documentedCommands(), listed) << "docs/scenarios.md's table of commands and commands.def differ";
}

TEST(Language, KeysByTheirNamesAndBack) {
  for (int code : {1, 3, 7, 10, 19, 20, 21, 43}) EXPECT_EQ(parseKey(keyWord(code)), code) << code;
  EXPECT_EQ(keyWord(10), "0");
  EXPECT_EQ(keyWord(*parseKey("KEY_DIGITAL_7")), "7");
  EXPECT_EQ(keyWord(21), "#");
  EXPECT_EQ(keyWord(*parseKey("*")), "*");
  EXPECT_EQ(keyWord(1), "LEFT_SOFT");
  EXPECT_EQ(keyWord(999), "999");
}

}  // namespace
}  // namespace phonesim

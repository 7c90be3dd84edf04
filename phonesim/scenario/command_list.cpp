// The scenario language's commands (commands.def), with what the reader, the runner and the
// browser phone need to know of each, and a line that shows it.
#include <algorithm>
#include <array>
#include <vector>

#include "phonesim/scenario/scenario.h"

namespace phonesim {
namespace {

constexpr CommandInfo kCommands[] = {
#define SCENARIO_COMMAND(name, flags, compiler, example) {#name, flags, example},
#include "phonesim/scenario/commands.def"
#undef SCENARIO_COMMAND
};

}  // namespace

std::span<const CommandInfo> scenarioCommands() { return kCommands; }

const CommandInfo* findCommand(std::string_view name) {
  // The commands by their first letter, so that a lookup compares with the few that share it.
  static const auto byLetter = [] {
    std::array<std::vector<const CommandInfo*>, 256> table;
    for (const CommandInfo& command : kCommands) table[static_cast<unsigned char>(command.name.front())].push_back(&command);
    return table;
  }();
  if (name.empty()) return nullptr;
  for (const CommandInfo* command : byLetter[static_cast<unsigned char>(name.front())])
    if (command->name == name) return command;
  return nullptr;
}

bool hasFlag(std::string_view command, CommandFlag flag) {
  const CommandInfo* info = findCommand(command);
  return info && (info->flags & flag);
}

bool namesHostFile(const Command& c) {
  if (hasFlag(c.name, kHostPath)) return true;
  // `expect screen FILE.png` reads its golden from the host and writes the screen beside it.
  return c.name == "expect" && !c.args.empty() && c.args[0].text == "screen";
}

bool isImagePath(std::string_view word) { return word.find('/') != word.npos || word.ends_with(".elf"); }

}  // namespace phonesim

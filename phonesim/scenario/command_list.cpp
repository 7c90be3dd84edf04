// The scenario language's commands: the one list of their names, with what the reader, the
// runner and the browser phone need to know of each, and a line that shows it.
#include <algorithm>
#include <array>
#include <vector>

#include "phonesim/scenario/scenario.h"

namespace phonesim {
namespace {

constexpr CommandInfo kCommands[] = {
    {"phone", kBeforeStart, "phone chip=0x8040 display=240x320 lang=en model=0 idle=15s glyphs=cp1251"},
    {"without", kBeforeStart, "without 0x131 0x132"},
    {"clock", 0, "clock 2026-12-20 09:05:09"},
    {"dateformat", 0, "dateformat dd.mm.yyyy"},
    {"timeformat", 0, "timeformat 12h"},
    {"file", 0, "file grinzap/grinzap.ini <<END\n[NAME]Ann\n\\xCE\\xCA\\\nEND"},
    {"copy", kHostPath, "copy ../folder22/Noctavo.ini Noctavo.ini"},
    {"remove", 0, "remove hscores.txt"},
    {"start", kImageOrName, "start Buzzlet"},
    {"stop", 0, "stop Grinzap"},
    {"press", kTakesKey, "press #"},
    {"hold", kTakesKey, "hold VOL_UP 1.5s"},
    {"keyevent", kTakesKey, "keyevent 5 long-release"},
    {"power", 0, "power long"},
    {"wait", kWaitOnly, "wait 100ms"},
    {"keylock", 0, "keylock on"},
    {"about", 0, "about \"Noctavo 1.06Debug \""},
    {"terminate", 0, "terminate Buzzlet"},
    {"inactive", 0, "inactive"},
    {"screensaver", 0, "screensaver"},
    {"standby", 0, "standby"},
    {"audio", 0, "audio play \"/music/Best\u3000Of/Track One.mp3\""},
    {"radio", 0, "radio preset 2 102.1 \"Radio One\""},
    {"video", 0, "video start"},
    {"battery", 0, "battery percent=64 current=-500 temp=31 charging=on"},
    {"events", 0, "events 0x6"},
    {"profile", 0, "profile silent"},
    {"cell", 0, "cell 4D 3C 00 00 00 00 00 1A 2B"},
    {"shot", kHostPath, "shot shots/standby.png"},
    {"expect", kCheck, "expect box \"Orvane\\nis already running\" icon=0 timeout=3000 owner=null"},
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

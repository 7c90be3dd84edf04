/*
 * Answers gdb's monitor commands with text to print. monitorCommand splits the line into words and
 * answers help, modules and crash at once, since they only read. The commands that run or save the
 * phone take exactly one word and are refused unless the phone is between inputs; they then go
 * through runPhone. Bad words and refusals come back as messages in the same way as results, and
 * faults that happen during a command are added to its output.
 */
#include "phonesim/gdb/monitor.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "firmware/logic/files.h"
#include "phonesim/scenario/scenario.h"

namespace phonesim::gdb {
namespace {

constexpr const char* kHelp =
    "monitor commands (the phone's, while gdb holds it):\n"
    "  help              this list\n"
    "  press KEY         a short press of a key (5, LEFT, KEY_VOL_UP, POWER), with its callbacks run\n"
    "  wait DURATION     lets phone time pass (500, 2s), timers firing\n"
    "  modules           the loaded modules: id, name, where their image lies\n"
    "  stop NAME|ID      unloads a module at once, as a fault would, and lists what it left\n"
    "  crash             the last guest fault's crash report\n"
    "  snapshot FILE     writes the whole phone as a saved state (restore it with a scenario's\n"
    "                    `restore FILE` or the page's Load state)\n"
    "press, wait and stop run the phone with breakpoints and watchpoints off; they need the phone\n"
    "held between inputs (at attach, or after a Ctrl-C while it was idle), not inside guest code;\n"
    "so does snapshot, since a saved state holds no guest call in progress.\n";

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

std::string moduleList(core::PhoneCore& phone) {
  auto modules = phone.modules();
  if (modules.empty()) return "no module is loaded\n";
  std::string out = "  id  name                 base        size\n";
  char line[160];
  for (const core::ModuleView& m : modules) {
    std::snprintf(line, sizeof line, "%4u  %-20s 0x%08x  0x%x\n", m.id, m.name.c_str(), m.base, m.size);
    out += line;
  }
  return out;
}

std::string stop(core::PhoneCore& phone, const std::string& which) {
  for (const core::ModuleView& m : phone.modules()) {
    // Either the name or the decimal id will do. The first module that fits is stopped and the
    // search ends, so of two modules with one name only the first in the list goes; the id picks
    // out the other.
    if (m.name != which && std::to_string(m.id) != which) continue;
    // The name is copied into the answer before stopModule unloads the module.
    std::string out = "stopped " + m.name + "\n";
    auto leaks = phone.stopModule(m.id);
    for (const std::string& leak : leaks) out += "  left behind: " + leak + "\n";
    return out;
  }
  return "no loaded module is named or numbered '" + which + "' (monitor modules lists them)\n";
}

std::string snapshot(core::PhoneCore& phone, const std::string& path) {
  try {
    std::vector<uint8_t> bytes = phone.saveState();
    // replaceFile reports failure by the text it returns, empty on success, whereas saveState
    // throws; both end up as a printed line.
    std::string why = fw::replaceFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!why.empty()) return why + "\n";
    return "saved the phone at " + std::to_string(phone.now()) + " ms into " + path + " (" +
           std::to_string(bytes.size()) + " bytes)\n";
  } catch (const std::runtime_error& e) {
    return std::string("cannot save the phone: ") + e.what() + "\n";
  }
}

// press, wait, stop and snapshot: what they print.
std::string runPhone(core::PhoneCore& phone, const std::string& name, const std::string& word) {
  // stop and snapshot come first because their word is a free name or path. For the others it must
  // parse as a duration or a key.
  if (name == "stop") return stop(phone, word);
  if (name == "snapshot") return snapshot(phone, word);
  if (name == "wait") {
    // The result is in milliseconds: "2s" waits 2000.
    auto ms = parseDuration(word);
    if (!ms) return "'" + word + "' is not a duration (500, 2s, 1m)\n";
    phone.wait(*ms);
    return "waited " + std::to_string(*ms) + " ms; the phone's time is " + std::to_string(phone.now()) + " ms\n";
  }
  // Tested before parseKey because the on/off key goes through power, not through press like the
  // other keys.
  if (core::isOnOffKeyName(word)) {
    phone.power(false);
    return "pressed POWER\n";
  }
  auto key = parseKey(word);
  if (!key) return "'" + word + "' is not a key (5, LEFT, KEY_VOL_UP, POWER)\n";
  phone.press(*key);
  return "pressed " + word + "\n";
}

}  // namespace

std::string monitorCommand(core::PhoneCore& phone, const std::string& line, bool betweenInputs) {
  auto w = words(line);
  // A bare "monitor" has no words; this test also keeps w[0] below from reading an empty list.
  if (w.empty() || w[0] == "help") return kHelp;
  const std::string& name = w[0];
  if (name == "modules") return moduleList(phone);
  if (name == "crash") {
    const auto& reports = phone.crashReports();
    return reports.empty() ? "no guest fault so far\n" : reports.back().text() + "\n";
  }
  // A new command that runs the phone must be listed here as well as in runPhone: left out here it
  // is called unknown, and left out there it is taken for a key press.
  bool runsPhone = name == "press" || name == "wait" || name == "stop" || name == "snapshot";
  if (!runsPhone) return "unknown monitor command '" + name + "' (monitor help lists them)\n";
  // Words are split at white space without regard to quotes, so a snapshot path with a space in it
  // is refused here.
  if (w.size() != 2) return "monitor " + name + " takes one word (monitor help)\n";
  if (!betweenInputs)
    return "the phone is held inside guest code: `" + name +
           "` runs only between inputs (continue to the next stop outside guest code, or Ctrl-C)\n";
  // Counted before the command so that only new reports are printed: with 2 before and 3 after,
  // the loop prints reports[2] alone.
  size_t faults = phone.crashReports().size();
  std::string out = runPhone(phone, name, w[1]);
  const auto& reports = phone.crashReports();
  for (size_t i = faults; i < reports.size(); ++i) out += reports[i].text() + "\n";
  return out;
}

}  // namespace phonesim::gdb

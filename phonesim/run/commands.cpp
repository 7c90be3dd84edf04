// The scenario commands: each checks its words up front and returns the step that runs it.
#include "firmware/logic/files.h"
#include "phonesim/catalogue.h"
#include "phonesim/phone_profiles.h"
#include "phonesim/run/runner.h"

namespace phonesim {

// Both bounds are inclusive. The step makers call this first and then index the arguments it has
// vouched for.
void needArgs(const Command& c, size_t min, size_t max) {
  if (c.args.size() < min || c.args.size() > max) {
    std::string want = min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
    c.fail("'" + c.name + "' takes " + want + " argument" + (max == 1 ? "" : "s") + ", got " +
           std::to_string(c.args.size()));
  }
}

// The optional is read right after the test, so this and the helpers below rely on c.fail not
// returning. The first access goes through at(), which checks the index, so the plain [] in the
// message is within range.
uint64_t durationArg(const Command& c, size_t index) {
  auto ms = parseDuration(c.args.at(index).text);
  if (!ms) c.fail("bad duration '" + c.args[index].text + "' (try 1500, 1500ms, 2s, 1m, 1h)");
  return *ms;
}

uint64_t waitLength(const Command& c) {
  needArgs(c, 1, 1);
  uint64_t ms = durationArg(c, 0);
  // 366 days of 24 hours make the 8784 hours named in the message. The limit is checked when the
  // line is compiled, before any step runs.
  if (ms > kMaxWaitMs) c.fail("a wait is at most 8784h (366 days), not '" + c.args[0].text + "'");
  return ms;
}

int keyArg(const Command& c, size_t index) {
  auto key = parseKey(c.args.at(index).text);
  if (!key) c.fail("unknown key '" + c.args[index].text + "' (see: phonesim keys)");
  return *key;
}

int64_t numberArg(const Command& c, size_t index) {
  auto n = parseNumber(c.args.at(index).text);
  if (!n) c.fail("bad number '" + c.args[index].text + "'");
  return *n;
}

namespace {

uint32_t keyMode(const Command& c, size_t index) {
  static constexpr std::pair<std::string_view, uint32_t> modes[] = {
      {"short", fw::keys::KBD_SHORT_PRESS},
      {"long", fw::keys::KBD_LONG_PRESS},
      {"repeat", fw::keys::KBD_REPEAT},
      {"release", fw::keys::KBD_SHORT_RELEASE},
      {"long-release", fw::keys::KBD_LONG_RELEASE}};
  // The words are tried first; anything else may be a plain number, which is passed on as the mode
  // without a check against the known ones.
  for (auto& [word, mode] : modes)
    if (c.args.at(index).text == word) return mode;
  if (auto n = parseNumber(c.args[index].text)) return uint32_t(*n);
  c.fail("unknown key mode '" + c.args[index].text + "' (short, long, repeat, release, long-release)");
}

bool onOff(const Command& c, size_t index) {
  const std::string& w = c.args.at(index).text;
  if (w == "on") return true;
  if (w == "off") return false;
  c.fail("expected on or off, got '" + w + "'");
}

}  // namespace

// `phone key=value ...`: the phone profile.
Step compile::phoneProfile(const Command& c) {
  // Each word becomes a small function that is applied in the order written when the step runs.
  // Order matters because profile= replaces the whole profile: "profile=compact model=7" ends with
  // model 7, while "model=7 profile=compact" ends with compact's model 2. A bad word fails the
  // line before any setting is applied.
  std::vector<std::function<void(fw::Profile&)>> sets;
  for (auto& word : c.args) {
    // Splits at the first '=', so a value may itself contain one.
    auto eq = word.text.find('=');
    if (eq == std::string::npos) c.fail("expected key=value, got '" + word.text + "'");
    std::string key = word.text.substr(0, eq), value = word.text.substr(eq + 1);
    // Called in the captures below, so the number is parsed while the line is compiled and not
    // when the step runs.
    auto number = [&] {
      auto n = parseNumber(value);
      if (!n) c.fail("bad number '" + value + "' for " + key);
      return *n;
    };
    if (key == "profile") {
      const PhoneProfile* named = findPhoneProfile(value);
      if (!named) c.fail("no phone profile '" + value + "' (the profiles are: " + phoneProfileNames() + ")");
      // Keeps only a pointer: the profile table is static and outlives the step.
      sets.push_back([named](fw::Profile& p) { p = named->phone; });
    } else if (key == "chip") sets.push_back([n = uint32_t(number())](fw::Profile& p) { p.chip = n; });
    else if (key == "model") sets.push_back([n = int(number())](fw::Profile& p) { p.model = n; });
    else if (key == "lang") sets.push_back([value](fw::Profile& p) { p.language = value; });
    else if (key == "idle" || key == "inactivity") {
      auto ms = parseDuration(value);
      if (!ms) c.fail("bad duration '" + value + "' for " + key);
      if (key == "idle") sets.push_back([ms](fw::Profile& p) { p.idleMs = *ms; });
      else sets.push_back([ms](fw::Profile& p) { p.inactivityMs = *ms; });
    } else if (key == "display") {
      int w = 0, h = 0;
      // Both numbers must be read, with a width from 96 to 1024 and a height from 64 to 1024:
      // 240x320 passes, 80x320 does not.
      if (std::sscanf(value.c_str(), "%dx%d", &w, &h) != 2 || w < 96 || h < 64 || w > 1024 || h > 1024)
        c.fail("bad display size '" + value + "' (WIDTHxHEIGHT, e.g. 240x320)");
      sets.push_back([w, h](fw::Profile& p) { p.width = w; p.height = h; });
    } else if (key == "glyphs") {
      if (value != "cp1251" && value != "latin1") c.fail("glyphs is cp1251 or latin1");
      sets.push_back([latin = value == "latin1"](fw::Profile& p) { p.latin1Glyphs = latin; });
    } else if (key == "screensaver") {
      sets.push_back([value](fw::Profile& p) { p.screensaverBook = value; });
    } else {
      c.fail("unknown phone setting '" + key +
             "' (profile, chip, display, lang, model, idle, inactivity, glyphs, screensaver)");
    }
  }
  return [sets](Runner& r) {
    for (auto& set : sets) set(r.profile());
  };
}

Step compile::without(const Command& c) {
  needArgs(c, 1, 64);
  std::vector<uint32_t> numbers;
  for (size_t i = 0; i < c.args.size(); i++) numbers.push_back(uint32_t(numberArg(c, i)));
  return [numbers](Runner& r) {
    // Adds to the services already lacking, and a repeated number changes nothing. A later
    // profile= replaces this set along with the rest of the profile.
    for (uint32_t n : numbers) r.profile().without.insert(n);
  };
}

namespace {

// An applet name that names no image: the applets there are, from the catalogue.
std::string noSuchApplet(Runner& r, const std::string& name) {
  // Names read before a catalogue fails stay in the list, so the message falls back to the folder
  // only when no name was found at all.
  std::string known;
  try {
    for (auto& folder : r.appletFolders())
      for (auto& applet : readCatalogue(folder)) known += (known.empty() ? "" : ", ") + applet.name;
  } catch (const CatalogueError&) {  // then the message names the folder instead
  }
  std::string where = r.options().applets.string();
  return "no applet named '" + name + "'" + (known.empty() ? " in " + where : " (the applets are: " + known + ")");
}

}  // namespace

Step compile::start(const Command& c) {
  needArgs(c, 1, 1);
  std::string name = c.args[0].text;
  return [name](Runner& r) {
    // The name is resolved when the step runs, not when it is compiled. Only a name that is not
    // itself an image path gets the list of applets as its error; for an image path, start() gives
    // the reason.
    auto path = r.appletPath(name);
    std::error_code error;
    if (!isImagePath(name) && !std::filesystem::exists(path, error)) r.stop(noSuchApplet(r, name));
    if (auto refused = r.phone().start(path.string())) r.stop("cannot start " + path.string() + ": " + *refused);
  };
}

// Unloads the newest live module of that name at once, as the monitor's Stop does; what it
// left behind is reported as leaks.
Step compile::stopCommand(const Command& c) {
  needArgs(c, 1, 1);
  std::string name = c.args[0].text;
  return [name](Runner& r) {
    // The list is kept in a variable because the iterator found below points into it. Searching
    // from the back takes the last module of that name when several are loaded.
    std::vector<core::ModuleView> live = r.phone().modules();
    auto it = std::find_if(live.rbegin(), live.rend(), [&](auto& m) { return m.name == name; });
    if (it == live.rend()) return r.fail("no module " + name + " is loaded");
    r.phone().stopModule(it->id);
  };
}

namespace {

// 256 shifted by 20 bits is 268435456 bytes, the figure the copy command's message prints.
constexpr uint64_t kCopyMaxBytes = 256u << 20;  // a folder-22 file is read into memory whole

// Checks that a name stays in folder 22: one that would leave it stops the scenario.
void checkFolder22Name(Runner& r, const std::string& name) {
  if (!r.phone().folder22Path(name)) r.stop("file name '" + name + "' leaves folder 22");
}

// Writes a folder-22 file whole (see fw::replaceFile): a failure stops the scenario with one line,
// and the file keeps what it held.
void replaceInFolder22(Runner& r, const std::string& name, std::string_view bytes) {
  checkFolder22Name(r, name);
  // An empty text means the write succeeded; otherwise it is the message to stop with.
  std::string problem = r.phone().writeFile(name, bytes);
  if (!problem.empty()) r.stop(problem);
}

}  // namespace

Step compile::fileCommand(const Command& c) {
  needArgs(c, 1, 1);
  // Tests for the here-document itself and not for its text, so an empty one is accepted and gives
  // an empty file.
  if (!c.hasBody) c.fail("'file NAME <<END' needs a here-document");
  std::string name = c.args[0].text, body = c.body;
  return [name, body](Runner& r) { replaceInFolder22(r, name, body); };
}

Step compile::copyCommand(const Command& c) {
  needArgs(c, 2, 2);
  std::string written = c.args[0].text, name = c.args[1].text;
  return [written, name](Runner& r) {
    // The target name is checked before the source is read, so a name that leaves the folder is
    // reported without loading up to 256 MiB first.
    checkFolder22Name(r, name);
    auto from = r.hostPath(written);
    fw::WholeFile source = fw::readRegularFile(from, kCopyMaxBytes);
    // The failing cases have no break and rely on r.stop not returning; if it did, control would
    // run on into the next case's message.
    switch (source.problem) {
      case fw::WholeFile::kUnreadable: r.stop("cannot copy " + from.string() + ": " + source.why);
      case fw::WholeFile::kNotRegular: r.stop("cannot copy " + from.string() + ": not a regular file");
      case fw::WholeFile::kTooLarge:
        r.stop("cannot copy " + from.string() + ": larger than " + std::to_string(kCopyMaxBytes) + " bytes");
      case fw::WholeFile::kRead: break;
    }
    replaceInFolder22(r, name, source.bytes);
  };
}

Step compile::removeCommand(const Command& c) {
  needArgs(c, 1, 1);
  std::string name = c.args[0].text;
  return [name](Runner& r) {
    checkFolder22Name(r, name);
    r.phone().removeFile(name);
  };
}

Step compile::press(const Command& c) {
  needArgs(c, 1, 1);
  int key = keyArg(c, 0);
  return [key](Runner& r) { r.phone().press(key); };
}

Step compile::hold(const Command& c) {
  needArgs(c, 2, 2);
  // The on/off key is no keypad key, so its name is tested before keyArg looks the word up.
  int key = core::isOnOffKeyName(c.args[0].text) ? core::kOnOffKey : keyArg(c, 0);
  uint64_t ms = durationArg(c, 1);
  // A hold runs in one piece (its repeats are inputs, not a wait in slices): bounded so that a
  // served phone is never held up for long by one line.
  if (ms > kMaxHoldMs) c.fail("a key is held at most 1h, not '" + c.args[1].text + "'");
  return [key, ms](Runner& r) { r.phone().hold(key, ms); };
}

Step compile::keyevent(const Command& c) {
  needArgs(c, 2, 2);
  int key = keyArg(c, 0);
  uint32_t mode = keyMode(c, 1);
  return [key, mode](Runner& r) { r.phone().keyEvent(key, mode); };
}

Step compile::power(const Command& c) {
  needArgs(c, 1, 1);
  const std::string& how = c.args[0].text;
  if (how != "short" && how != "long") c.fail("'power' takes short or long");
  // The step carries this flag because how refers into the command, which the step must not depend
  // on.
  bool longPress = how == "long";
  return [longPress](Runner& r) { r.phone().power(longPress); };
}

Step compile::wait(const Command& c) {
  uint64_t ms = waitLength(c);
  return [ms](Runner& r) { r.phone().wait(ms); };
}

Step compile::keylock(const Command& c) {
  needArgs(c, 1, 1);
  bool on = onOff(c, 0);
  return [on](Runner& r) { r.phone().setKeyLock(on); };
}

namespace {

// Shared by about and terminate, which differ only in the call made. In both, false means that no
// book has that name, and this is known only when the step runs.
Step bookCommand(const Command& c, bool terminate) {
  needArgs(c, 1, 1);
  std::string name = c.args[0].text;
  return [name, terminate](Runner& r) {
    bool found = terminate ? r.phone().terminate(name) : r.phone().about(name);
    if (!found) r.fail("no book named \"" + name + "\"");
  };
}

}  // namespace

Step compile::about(const Command& c) { return bookCommand(c, false); }
Step compile::terminate(const Command& c) { return bookCommand(c, true); }

// The command has to be the very element of scenarioCommands(), not a copy, because its index is
// the distance from the start of that array: the third element gives 2 and so kCompilers[2]. The
// two lists must therefore keep the same order and length.
Compiler compilerOf(const CommandInfo& command) {
  // In the order of the language's list, so a command's place there is its place here.
  static constexpr Compiler kCompilers[] = {
#define SCENARIO_COMMAND(name, flags, compiler, example) compile::compiler,
#include "phonesim/scenario/commands.def"
#undef SCENARIO_COMMAND
  };
  return kCompilers[size_t(&command - scenarioCommands().data())];
}

}  // namespace phonesim

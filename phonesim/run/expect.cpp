// `expect ...`: checks of what a user or the firmware sees.
#include <fstream>
#include <iterator>

#include "phonesim/run/check_text.h"
#include "phonesim/run/runner.h"

namespace phonesim {
namespace {

// A file's bytes as units, one each, the way file checks compare them.
std::u16string byteUnits(std::string_view bytes) {
  // Going through unsigned char keeps bytes from 0x80 up in the range 0x80 to 0xFF. With a signed
  // char, 0xE9 would be extended to 0xFFE9.
  std::u16string units;
  for (unsigned char b : bytes) units += char16_t(b);
  return units;
}

// Optional key=value words after a box text: icon=, timeout=, owner= (a name or null).
struct BoxFilter {
  // An empty field means the scenario did not ask about it, and matches() skips it.
  std::optional<uint32_t> icon, timeout;
  std::optional<std::string> owner;  // "null" for none
};

BoxFilter boxFilter(const Command& c, size_t from) {
  BoxFilter f;
  for (size_t i = from; i < c.args.size(); i++) {
    const std::string& w = c.args[i].text;
    auto eq = w.find('=');
    std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
    // Called only for the keys that hold numbers, so that an owner's name is never parsed as one.
    auto number = [&] {
      auto n = parseNumber(value);
      if (!n) c.fail("bad number in '" + w + "'");
      return uint32_t(*n);
    };
    if (key == "icon") f.icon = number();
    else if (key == "timeout") f.timeout = number();
    else if (key == "owner") f.owner = value;
    else c.fail("unknown box detail '" + w + "' (icon=, timeout=, owner=)");
  }
  return f;
}

// The text and every detail that was given must hold for the same box. A box without an owner is
// compared as "null", which is how owner=null finds it.
bool matches(const core::PhoneCore& phone, const core::BoxView& box, const std::u16string& text, const BoxFilter& f) {
  if (!textMatches(phone, box.body, text)) return false;
  if (f.icon && box.icon != *f.icon) return false;
  if (f.timeout && box.timeout != *f.timeout) return false;
  if (f.owner && box.owner.value_or("null") != *f.owner) return false;
  return true;
}

// Serves both `box` and `open box`. With openOnly set, closed boxes in the snapshot are neither
// matched nor listed; without it, each box in the snapshot counts, open or closed. One match is
// enough to make found true.
Check boxCheck(const Command& c, size_t at, bool negate, bool openOnly) {
  if (c.args.size() <= at) c.fail("expect box needs the box's text in double quotes");
  std::u16string text = c.args[at].units();
  BoxFilter f = boxFilter(c, at + 1);
  return [=](core::PhoneCore& phone) -> std::optional<std::string> {
    auto boxes = phone.snapshot().boxes;
    bool found = false;
    for (auto& box : boxes) found |= (box.open || !openOnly) && matches(phone, box, text, f);
    if (found != negate) return std::nullopt;
    std::string seen;
    for (auto& box : boxes)
      if (box.open || !openOnly) seen += (openOnly ? "\n    open: " : "\n    shown: ") + quotedShown(phone, box.body);
    // The message has four forms, from negate and openOnly, followed by the boxes that were looked
    // at, or a line saying there were none.
    return std::string(negate ? "a box " : "no box ") + inQuotes(text) + (openOnly ? " is open" : " was shown") +
           (seen.empty() ? (openOnly ? "\n    (no box is open)" : "\n    (no boxes at all)") : seen);
  };
}

// Only "no" makes sense for counts; levels and the phone's state take no "no".
void noNegation(const Command& c, bool negate) {
  if (negate) c.fail("'expect no " + c.args[1].text + "' is not a check");
}

// The word after the device is at index 1, because `no` has just been refused and cannot shift it.
Check levelCheck(const Command& c, bool negate, fw::Device device) {
  noNegation(c, negate);
  needArgs(c, 2, 2);
  const std::string& w = c.args[1].text;
  int want;
  if (w == "off") want = 0;
  else if (w == "on") want = -1;
  else want = int(numberArg(c, 1));
  return [=](core::PhoneCore& phone) -> std::optional<std::string> {
    int level = phone.snapshot().level(device);
    bool ok = want < 0 ? level > 0 : level == want;
    if (ok) return std::nullopt;
    return std::string(fw::deviceName(device)) + " is at " + std::to_string(level) + ", expected " + w;
  };
}

// The name must match in full, but it does not matter which session holds the book.
Check bookCheck(const Command& c, size_t at, bool negate) {
  if (c.args.size() != at + 1) c.fail("expect book takes one book name");
  std::string name = c.args[at].text;
  return [=](core::PhoneCore& phone) -> std::optional<std::string> {
    bool exists = false;
    for (auto& session : phone.snapshot().sessions)
      for (auto& book : session.books) exists |= book.name == name;
    if (exists != negate) return std::nullopt;
    return "book \"" + name + (negate ? "\" exists" : "\" does not exist");
  };
}

// Compares whole module names against the modules in the snapshot at the time the step runs.
Check loadedCheck(const Command& c, size_t at, bool negate) {
  if (c.args.size() != at + 1) c.fail("expect loaded takes one module name");
  std::string name = c.args[at].text;
  return [=](core::PhoneCore& phone) -> std::optional<std::string> {
    bool loaded = false;
    for (auto& m : phone.snapshot().modules) loaded |= m.name == name;
    if (loaded != negate) return std::nullopt;
    return name + (negate ? " is still loaded" : " is not loaded");
  };
}

// expect file NAME: it exists; expect file NAME "TEXT": it holds exactly TEXT (units as bytes);
// expect file NAME contains "TEXT": TEXT is somewhere in it.
Check fileCheck(const Command& c, size_t at, bool negate) {
  // Counts from the file's name on: one word asks for existence, two for the exact content, three
  // for a part of it. The subtraction cannot wrap, since expect() has made sure that args holds
  // the word `file` before at.
  const size_t words = c.args.size() - at;
  // `contains` is a keyword only unquoted and with a text after it. `expect file a.txt "contains"`
  // has two words and asks for a file holding just that word.
  const bool contains = words == 3 && c.args[at + 1].text == "contains" && !c.args[at + 1].quoted;
  if (words < 1 || words > 3 || (words == 3 && !contains))
    c.fail("expect file takes NAME, then optionally the text it holds (\"TEXT\") or contains (contains \"TEXT\")");
  std::string name = c.args[at].text;
  std::optional<std::string> text;
  if (words > 1) {
    std::string bytes;
    // Each unit becomes one byte, the reverse of byteUnits, so that the content can be compared as
    // plain bytes.
    for (char16_t u : c.args.back().units()) bytes.push_back(char(u & 0xFF));
    text = bytes;
  }
  return [=](core::PhoneCore& phone) -> std::optional<std::string> {
    auto path = phone.folder22Path(name);
    // Only a regular file counts: a folder of that name, or a name that gives no path, is treated
    // as not existing.
    bool exists = path && std::filesystem::is_regular_file(*path);
    std::string content;
    if (exists) {
      // Binary mode keeps line ends as they are in the file, so the comparison is byte for byte.
      std::ifstream in(*path, std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A missing file holds nothing. So `expect no file NAME "TEXT"` passes when there is no such
    // file, as well as when its content differs.
    bool holds = exists && (!text || (contains ? content.find(*text) != std::string::npos : content == *text));
    if (holds != negate) return std::nullopt;
    if (!text) return "file " + name + (exists ? " exists" : " does not exist");
    if (!exists) return "file " + name + " does not exist";
    std::string how = contains ? (negate ? " contains " : " does not contain ") : (negate ? " holds " : " does not hold ");
    // Only the first 400 bytes are quoted, to keep the report short; the comparison itself used
    // the whole content.
    return "file " + name + how + inQuotes(byteUnits(*text)) + "; it holds " + inQuotes(byteUnits(content.substr(0, 400)));
  };
}

// Compares the state directly instead of using negate: `expect phone off` is the way to ask for
// the opposite.
Check phoneCheck(const Command& c, bool negate) {
  noNegation(c, negate);
  needArgs(c, 2, 2);
  const std::string& w = c.args[1].text;
  if (w != "on" && w != "off") c.fail("expect phone takes on or off");
  bool on = w == "on";
  return [=](core::PhoneCore& phone) -> std::optional<std::string> {
    bool poweredOn = phone.snapshot().poweredOn;
    if (poweredOn == on) return std::nullopt;
    return std::string("the phone is ") + (poweredOn ? "on" : "off");
  };
}

Check countCheck(const Command& c, bool negate, bool leaks) {
  // The check can only ask for a count of zero, so here `no` is required where other checks refuse
  // it.
  if (!negate) c.fail("write 'expect no leaks' or 'expect no faults'");
  needArgs(c, 2, 2);
  return [=](core::PhoneCore& phone) -> std::optional<std::string> {
    core::Snapshot now = phone.snapshot();
    uint64_t n = leaks ? now.stats.leaks : now.stats.faults;
    if (n == 0) return std::nullopt;
    std::string what = std::to_string(n) + (leaks ? " leak(s)" : " fault(s)");
    // Faults come with the lines of the fault log; for leaks only the number is given.
    if (!leaks)
      for (auto& line : now.faultLog) what += "\n    " + line;
    return what;
  };
}

// Built once, on first use. Each entry receives the index of its own word, which is 1 after `no`
// and 0 otherwise. Entries that pass at + 1 on hand over the index of their first argument. Those
// that ignore the index either refuse `no` or demand it, so their words have fixed places.
const ExpectList& expectTable() {
  static const ExpectList table = [] {
    ExpectList list = {
        {"box", [](const Command& c, size_t at, bool negate) { return boxCheck(c, at + 1, negate, false); }},
        {"open", [](const Command& c, size_t at, bool negate) {
           // The second word has to be there before it is compared. The text then follows two
           // places after `open`.
           if (c.args.size() <= at + 1 || c.args[at + 1].text != "box") c.fail("expect open box \"TEXT\"");
           return boxCheck(c, at + 2, negate, true);
         }},
        {"book", [](const Command& c, size_t at, bool negate) { return bookCheck(c, at + 1, negate); }},
        {"loaded", [](const Command& c, size_t at, bool negate) { return loadedCheck(c, at + 1, negate); }},
        {"file", [](const Command& c, size_t at, bool negate) { return fileCheck(c, at + 1, negate); }},
        {"leaks", [](const Command& c, size_t, bool negate) { return countCheck(c, negate, true); }},
        {"faults", [](const Command& c, size_t, bool negate) { return countCheck(c, negate, false); }},
        {"vibrator", [](const Command& c, size_t, bool negate) { return levelCheck(c, negate, fw::Device::Vibrator); }},
        {"torch", [](const Command& c, size_t, bool negate) { return levelCheck(c, negate, fw::Device::Torch); }},
        {"backlight", [](const Command& c, size_t, bool negate) { return levelCheck(c, negate, fw::Device::Backlight); }},
        {"phone", [](const Command& c, size_t, bool negate) { return phoneCheck(c, negate); }},
    };
    // These append the entries kept in other files. The lookup takes the first entry with a
    // matching name, so an addition cannot replace one from the list above.
    addScreenExpectations(list);
    addGuiExpectations(list);
    return list;
  }();
  return table;
}

}  // namespace

Step compile::expect(const Command& c) {
  if (c.args.empty()) c.fail("expect what? (box, vibrator, torch, backlight, book, loaded, file, phone, no ...)");
  bool negate = c.args[0].text == "no";
  size_t at = negate ? 1 : 0;
  if (c.args.size() <= at) c.fail("expect no what?");
  const std::string& what = c.args[at].text;
  for (auto& [name, compiler] : expectTable())
    if (name == what) {
      // The arguments are checked here, while compiling; the returned step only runs the finished
      // check. An empty result means it passed, and a string says what was seen instead.
      Check check = compiler(c, at, negate);
      return [check](Runner& r) {
        if (auto failure = check(r.phone())) r.fail("expectation failed: " + *failure);
      };
    }
  c.fail("unknown expectation '" + what + "'");
}

}  // namespace phonesim

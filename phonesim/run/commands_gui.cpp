// Commands and expectations of list menus, pictures and idle events.
#include "phonesim/run/check_text.h"
#include "phonesim/run/runner.h"

namespace phonesim {
namespace {

using core::PhoneCore;

// expect list "TEXT" | list second "TEXT" | list title "TEXT" | list cursor N | list count N;
// expect no list: no list menu in front.
Check listCheck(const Command& c, size_t at, bool negate) {
  // Counts the words after the expectation's own, which stands at index at: for list, cursor, 3
  // with at 0 that is 3 - 0 - 1 = 2. The word at index at has to exist, or the unsigned
  // subtraction would wrap.
  size_t words = c.args.size() - at - 1;
  if (words == 0) {
    if (!negate) c.fail("expect list needs an item text, second, title, cursor or count");
    // A check gives nothing when the expectation holds and the failure text when it does not.
    return [](PhoneCore& phone) -> std::optional<std::string> {
      if (!phone.snapshot().list) return std::nullopt;
      return "a list menu is in front";
    };
  }
  const Word& first = c.args[at + 1];
  // Quotes decide the meaning: "cursor" in quotes is looked for as an item's text, while the bare
  // word asks for the cursor's position.
  std::string what = first.quoted ? "item" : first.text;
  if (what != "item" && words != 2) c.fail("expect list " + what + " takes one value");
  if (what == "item" && words != 1) c.fail("expect list \"TEXT\" takes the item's text only");
  if (what == "cursor" || what == "count") {
    int64_t want = numberArg(c, at + 2);
    bool cursor = what == "cursor";
    return [=](PhoneCore& phone) -> std::optional<std::string> {
      auto list = phone.snapshot().list;
      // With no list in front there is nothing to compare, so the negated form fails here too.
      if (!list) return "no list menu is in front";
      int64_t is = cursor ? list->cursor : list->count;
      // Comparing with negate serves both forms: with 3 wanted and 3 found, the plain form holds
      // and the negated one goes on to the failure text.
      if ((is == want) != negate) return std::nullopt;
      return "the list's " + what + " is " + std::to_string(is);
    };
  }
  if (what != "item" && what != "second" && what != "title")
    c.fail("expect list takes an item text, second, title, cursor or count, not '" + what + "'");
  std::u16string pattern = what == "item" ? first.units() : c.args[at + 2].units();
  return [=](PhoneCore& phone) -> std::optional<std::string> {
    auto list = phone.snapshot().list;
    if (!list) return "no list menu is in front";
    std::vector<std::u16string> texts;
    // The title goes in as a single entry, so the search and the failure text below serve all
    // three kinds.
    if (what == "title") texts.push_back(list->title);
    else texts = what == "second" ? list->seconds : list->items;
    bool found = std::any_of(texts.begin(), texts.end(), [&](auto& text) { return textMatches(phone, text, pattern); });
    if (found != negate) return std::nullopt;
    std::string failure = "the list " + std::string(negate ? "shows " : "does not show ") + inQuotes(pattern);
    // Adds every text that was compared, as the phone shows it, so that a near miss can be seen in
    // the message.
    for (auto& text : texts) failure += "\n    " + what + ": " + quotedShown(phone, text);
    return failure;
  };
}

// expect softkey "TEXT": a soft key of the list in front reads TEXT, or, while its options list is
// open, one of the options does.
Check softKeyCheck(const Command& c, size_t at, bool negate) {
  if (c.args.size() != at + 2) c.fail("expect softkey takes the label in double quotes");
  std::u16string pattern = c.args[at + 1].units();
  return [=](PhoneCore& phone) -> std::optional<std::string> {
    auto list = phone.snapshot().list;
    if (!list) return "no list menu is in front";
    // The options are added to the three soft keys, and an empty options list adds nothing. The
    // negated form thus requires that none of these labels match.
    std::vector<std::u16string> labels{list->leftSoftKey, list->middleSoftKey, list->rightSoftKey};
    labels.insert(labels.end(), list->options.begin(), list->options.end());
    bool found = std::any_of(labels.begin(), labels.end(), [&](auto& label) { return textMatches(phone, label, pattern); });
    if (found != negate) return std::nullopt;
    std::string failure = std::string(negate ? "a" : "no") + " soft key reads " + inQuotes(pattern) + "; they read";
    for (auto& label : labels) failure += " " + quotedShown(phone, label);
    return failure;
  };
}

// expect timers MODULE N: the module has N timers pending (an unloaded module has none).
Check timersCheck(const Command& c, size_t at, bool negate) {
  // Negation is refused because a count of 0 already says that no timers are pending.
  if (negate) c.fail("write 'expect timers MODULE 0'");
  if (c.args.size() != at + 3) c.fail("expect timers takes a module name and a count");
  std::string name = c.args[at + 1].text;
  int64_t want = numberArg(c, at + 2);
  return [=](PhoneCore& phone) -> std::optional<std::string> {
    // Sums over all modules of that name, as several may be loaded at once. A name that matches
    // none leaves 0, which is how an unloaded module meets a count of 0.
    int64_t pending = 0;
    for (auto& module : phone.snapshot().modules)
      if (module.name == name) pending += module.pendingTimers;
    if (pending == want) return std::nullopt;
    return name + " has " + std::to_string(pending) + " timer(s) pending";
  };
}

// expect picture "BOX TEXT" NAME: a box with that text showed the picture registered from NAME
// (a file of folder 22, e.g. grinzap/cell1.png).
Check pictureCheck(const Command& c, size_t at, bool negate) {
  if (c.args.size() != at + 3) c.fail("expect picture takes a box text and a picture file name");
  std::u16string text = c.args[at + 1].units();
  // The leading slash makes the match start at a whole path part: cell1.png fits a path ending in
  // /cell1.png but not one ending in /bigcell1.png. The message drops it again with substr(1).
  std::string file = "/" + c.args[at + 2].text;
  return [=](PhoneCore& phone) -> std::optional<std::string> {
    bool found = false;
    std::string seen;
    for (auto& box : phone.snapshot().boxes) {
      // Only boxes with the wanted text count, and one of them with the right picture is enough.
      // Each is noted in seen, with its icon number, for the failure message.
      if (!textMatches(phone, box.body, text)) continue;
      bool picture = !box.picture.empty();
      seen += "\n    icon " + std::to_string(box.icon) + (picture ? ": " + box.picture : ": no picture");
      found |= picture && box.picture.ends_with(file);
    }
    // The negated form also holds when no box had that text, so the message about a missing box
    // below belongs to the plain form alone.
    if (found != negate) return std::nullopt;
    if (seen.empty()) return "no box " + inQuotes(text) + " was shown";
    return "the boxes " + inQuotes(text) + (negate ? " showed " : " did not show ") + file.substr(1) + seen;
  };
}

}  // namespace

Step compile::inactive(const Command& c) {
  needArgs(c, 0, 0);
  return [](Runner& r) { r.phone().inactive(); };
}

// Pairs each expectation's word with the function that checks its arguments and returns the test.
// All four share one signature, so a new one needs just a function and a line here.
void addGuiExpectations(ExpectList& list) {
  list.emplace_back("list", listCheck);
  list.emplace_back("softkey", softKeyCheck);
  list.emplace_back("timers", timersCheck);
  list.emplace_back("picture", pictureCheck);
}

}  // namespace phonesim

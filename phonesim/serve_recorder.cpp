/*
 * Keeps what was done to the phone as timed entries and writes them out as scenario text, with
 * waits between the lines. keyDown leaves a placeholder marked with the hold's id; keyUp turns it
 * into one hold line, or into separate key events when other entries came in between. For keys
 * still down, scenario spells the events out in a copy, so asking for the text leaves the
 * recording unchanged.
 */
#include "phonesim/serve_recorder.h"

#include <algorithm>

#include "core/phone_core.h"

namespace phonesim::serve {
namespace {

// A backslash is not plain, since in a body it starts \xNN or joins two lines.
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
    // Checked before a byte is added, so an escape is never split: 95 characters and a \xNN make
    // 99, then the joining backslash.
    if (line.size() >= kWidth) flush(true);
    if (plainByte(c)) {
      line += char(c);
    } else {
      static const char digits[] = "0123456789ABCDEF";
      line += {'\\', 'x', digits[c >> 4], digits[c & 15]};
    }
  }
  if (!line.empty() || bytes.empty()) flush(true);  // the last line has no line break of its own
  return lines;
}

// Tries END, END1, END2 and so on until no body line equals it, blanks around the line ignored;
// otherwise the body would end early.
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

std::string hereDocument(const std::string& head, const std::string& bytes) {
  auto lines = bodyLines(bytes);
  std::string end = terminatorFor(lines), text = head + " <<" + end + "\n";
  for (auto& line : lines) text += line + "\n";
  return text + end;
}

std::string word(const Word& w) { return w.quoted ? "\"" + w.text + "\"" : w.text; }

std::string durationWord(uint64_t ms) { return std::to_string(ms) + "ms"; }

}  // namespace

std::string scenarioLine(const Command& command) {
  std::string head = command.name;
  for (auto& arg : command.args) head += " " + word(arg);
  return command.hasBody ? hereDocument(head, command.body) : head;
}

// A name with a space, or an empty one, is quoted so that it stays one word.
std::string fileCommandText(const std::string& name, const std::string& bytes) {
  bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return c > 0x20 && c != '"' && c != '#' && c != '\\';
  });
  return hereDocument("file " + (plain ? name : "\"" + name + "\""), bytes);
}

std::string keyWord(int key) {
  auto name = fw::constantName("KEY_", uint32_t(key));
  if (!name) return std::to_string(key);
  std::string bare = name->substr(4);
  if (bare.starts_with("DIGITAL_")) return bare.substr(8);
  if (bare == "STAR") return "*";
  if (bare == "DIEZ") return "#";
  return bare;
}

void Recorder::note(uint64_t t, std::string line, uint64_t takes) {
  entries_.push_back({t, std::move(line), takes});
}

void Recorder::keyDown(uint64_t t, int key) {
  // A second press without a release is ignored: the hold keeps its first time and its one
  // placeholder.
  if (holds_.contains(key)) return;
  int id = nextHold_++;
  holds_[key] = Hold{id, t, false, {}};
  entries_.push_back({t, "", 0, id});
}

void Recorder::heldEvent(uint64_t t, int key, const std::string& mode) {
  auto it = holds_.find(key);
  if (it == holds_.end()) return;
  it->second.longSeen = true;
  it->second.events.push_back({t, "keyevent " + keyWord(key) + " " + mode});
}

void Recorder::keyUp(uint64_t t, int key) {
  auto it = holds_.find(key);
  if (it == holds_.end()) return;
  Hold hold = std::move(it->second);
  holds_.erase(it);
  Entry& last = entries_.back();
  // The placeholder is still the last entry, so one line can stand for press and release: down at
  // 1000 and up at 1250 gives a 250ms hold at 1000 that takes 250.
  if (last.hold == hold.id) {  // nothing else happened while it was down
    last = {hold.down, "hold " + keyWord(key) + " " + durationWord(t - hold.down), t - hold.down};
    return;
  }
  spellOut(entries_, hold, key);
  note(t, "keyevent " + keyWord(key) + (hold.longSeen ? " long-release" : " release"));
}

// The hold's place becomes its press, and its long press and repeats go in among the entries
// after it by time.
void Recorder::spellOut(std::vector<Entry>& entries, const Hold& hold, int key) {
  auto place = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.hold == hold.id; });
  if (place == entries.end()) return;
  *place = {hold.down, "keyevent " + keyWord(key) + " short"};
  // Kept as an index, since each insert may invalidate iterators. It moves past the event just put
  // in, so the hold's events keep their own order.
  size_t from = size_t(place - entries.begin()) + 1;
  for (auto& event : hold.events) {
    // An event goes after entries of the same time.
    auto at = std::upper_bound(entries.begin() + from, entries.end(), event.t,
                               [](uint64_t t, const Entry& e) { return t < e.t; });
    auto inserted = entries.insert(at, event);
    from = size_t(inserted - entries.begin()) + 1;
  }
}

std::string Recorder::scenario(uint64_t now) const {
  std::vector<Entry> entries = entries_;
  // No release is written for these, so the key is still down where the text ends.
  for (auto& [key, hold] : holds_) spellOut(entries, hold, key);
  std::string text = preamble_;
  uint64_t cursor = 0;
  for (auto& entry : entries) {
    if (entry.t > cursor) text += "wait " + durationWord(entry.t - cursor) + "\n";
    text += entry.line + "\n";
    // The cursor is the time the text has reached. An entry at 1000 that takes 250 moves it to
    // 1250, so one at 1500 gets a wait of 250ms; an entry earlier than the cursor gets none and
    // does not turn it back.
    cursor = std::max(cursor, entry.t) + entry.takes;
  }
  if (now > cursor) text += "wait " + durationWord(now - cursor) + "\n";
  return text;
}

}  // namespace phonesim::serve

/*
 * Keeps a session as a list of entries in time order and writes it out as scenario lines. keyDown
 * puts a placeholder in entries_ and a record in holds_; keyUp turns the placeholder into one hold
 * line, or has spellOut break it into raw events. scenario and stretch work on a spelled-out copy,
 * so writing while a key is down leaves the recording itself unchanged.
 */
#include "phonesim/serve/recorder.h"

#include <algorithm>

namespace phonesim::serve {
namespace {

std::string durationWord(uint64_t ms) { return std::to_string(ms) + "ms"; }

}  // namespace

void Recorder::note(uint64_t t, std::string line, uint64_t takes) {
  entries_.push_back({t, std::move(line), takes});
}

void Recorder::noteFile(uint64_t t, const std::string& name, std::string bytes, uint64_t takes) {
  auto content = std::make_shared<Content>(Content{std::move(bytes), 0});
  content->size = content->bytes.size();
  auto& latest = latest_[name];
  if (latest) {
    superseded_.push_back(latest);
    supersededBytes_ += latest->size;
    // With three replaced contents of 400000 bytes the sum is 1200000, over the limit of 1048576,
    // so the oldest goes and 800000 stay.
    while (supersededBytes_ > kSupersededBytes) {
      Content& oldest = *superseded_.front();
      supersededBytes_ -= oldest.size;
      // Entries share this Content, so the mark reaches the one that wrote it; size stays for the
      // comment that text writes in its place.
      oldest.kept = false;
      // Swapping with an empty string gives the memory back, which clear need not do.
      std::string().swap(oldest.bytes);
      superseded_.pop_front();
    }
  }
  latest = content;
  entries_.push_back({t, name, takes, 0, std::move(content)});
}

void Recorder::keyDown(uint64_t t, int key) {
  // A second press of a key already down is ignored, so the hold counts from the first.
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
  // Ids start at 1 and ordinary entries carry 0, so only the placeholder can match. Long presses
  // and repeats wait in the hold, not in entries_, and so do not count as something else
  // happening. Down at 1000 and up at 1600 becomes a hold of 600ms.
  if (last.hold == hold.id) {  // nothing else happened while it was down
    last = {hold.down, "hold " + keyWord(key) + " " + durationWord(t - hold.down), t - hold.down, 0, nullptr, key,
            std::move(hold.events)};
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
  *place = {hold.down, pressLine(key)};
  size_t from = size_t(place - entries.begin()) + 1;
  for (auto& event : hold.events) {
    // Relies on the entries being in time order. An event at 1500 goes between entries at 1200 and
    // 1800, and after one at 1500.
    auto at = std::upper_bound(entries.begin() + from, entries.end(), event.t,
                               [](uint64_t t, const Entry& e) { return t < e.t; });
    auto inserted = entries.insert(at, event);
    // An index rather than an iterator, since insert may move the vector's storage.
    from = size_t(inserted - entries.begin()) + 1;
  }
}

std::vector<Recorder::Entry> Recorder::spelled() const {
  std::vector<Entry> entries = entries_;
  for (auto& [key, hold] : holds_) spellOut(entries, hold, key);
  return entries;
}

std::string Recorder::text(const Entry& entry) {
  if (!entry.file) return entry.line + "\n";
  if (entry.file->kept) return fileCommandText(entry.line, entry.file->bytes) + "\n";
  return "# " + entry.line + " was written here (" + std::to_string(entry.file->size) +
         " bytes); a later write replaced it and this content was not kept\n";
}

std::string Recorder::scenario(uint64_t now) const {
  // A line that runs past now is still written whole: a hold from 1000 that takes 600 moves the
  // end from 1200 to 1600.
  uint64_t end = now;
  for (auto& entry : entries_) end = std::max(end, entry.t + entry.takes);
  for (auto& [key, hold] : holds_)
    for (auto& event : hold.events) end = std::max(end, event.t);
  return preamble_ + stretch(0, 0, end).text;
}

Recorder::Stretch Recorder::stretch(size_t from, uint64_t cursor, uint64_t t, bool withText) const {
  std::vector<Entry> entries = spelled();
  Stretch out;
  auto write = [&](const Entry& entry, const std::string& line) {
    // From cursor 0, a line at 1000 that takes 600 gets a wait of 1000ms and moves the cursor to
    // 1600; a line at 2000 then gets 400ms.
    if (entry.t > cursor && withText) out.text += "wait " + durationWord(entry.t - cursor) + "\n";
    if (withText) out.text += line;
    cursor = std::max(cursor, entry.t) + entry.takes;
  };
  size_t i = from;
  for (; i < entries.size() && entries[i].t <= t; i++) {
    const Entry& entry = entries[i];
    if (entry.heldKey && entry.t + entry.takes > t) {  // still held at t: its raw events so far
      write({entry.t, ""}, pressLine(*entry.heldKey) + "\n");
      for (auto& event : entry.heldEvents)
        if (event.t <= t) write(event, event.line + "\n");
      out.inside = true;
      break;
    }
    write(entry, text(entry));
    out.kept = out.kept && (!entry.file || entry.file->kept);
  }
  out.next = i;
  out.reached = std::max(cursor, t);
  // An empty line at t adds only the closing wait, and none when the cursor is already at t or
  // past it.
  write({t, ""}, "");
  return out;
}

}  // namespace phonesim::serve

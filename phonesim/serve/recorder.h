// What a person did in the browser, kept as a scenario that `phonesim run` replays: each line
// at its virtual time, with waits between. A key held down becomes `hold KEY DURATION` when
// nothing happened while it was down, else its raw key events at their times.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phonesim/scenario/scenario.h"

namespace phonesim::serve {

class Recorder {
 public:
  void setPreamble(std::string text) { preamble_ = std::move(text); }
  // Superseded contents of a file kept while they add up to at most this; older ones are left
  // out (a comment marks where they were written), each file's latest content always stays.
  static constexpr size_t kSupersededBytes = 1u << 20;

  // A line that happened at virtual time t and took `takes` ms of virtual time itself.
  void note(uint64_t t, std::string line, uint64_t takes = 0);
  // A file written into folder 22 (a `file` line), kept as its bytes.
  void noteFile(uint64_t t, const std::string& name, std::string bytes, uint64_t takes = 0);
  void keyDown(uint64_t t, int key);
  // A long press or repeat that the firmware made for a key held down (mode: "long", "repeat").
  void heldEvent(uint64_t t, int key, const std::string& mode);
  void keyUp(uint64_t t, int key);
  bool held(int key) const { return holds_.contains(key); }
  bool anyHeld() const { return !holds_.empty(); }
  // The whole session up to virtual time now; keys still down appear as their events so far.
  std::string scenario(uint64_t now) const;
  const std::string& preamble() const { return preamble_; }

  // The lines (no preamble) that take a phone on from the session's line `from`, at virtual time
  // `cursor`, to the moment t: every line begun at or before t, each at its time, waits between,
  // a last wait up to t. A key held alone and still down at t is its raw events up to t (as a
  // key still down is in the scenario); another line still running at t (a `hold` line run as
  // a command) is played whole, and the stretch ends where it ends.
  struct Stretch {
    std::string text;
    size_t next = 0;       // the first line left for a later stretch
    uint64_t reached = 0;  // t, or the end of the line still running at t
    bool kept = true;      // false: a file content it writes was not kept
    bool inside = false;   // it ends inside a key's hold: a later stretch cannot go on from it
  };
  // Without text: only where it goes (next, reached).
  Stretch stretch(size_t from, uint64_t cursor, uint64_t t, bool withText = true) const;

 private:
  struct Content {
    std::string bytes;
    size_t size;
    bool kept = true;
  };
  struct Entry {
    uint64_t t;
    std::string line;  // the file's name for a file entry
    uint64_t takes = 0;
    int hold = 0;  // the hold whose place this entry keeps, until it is resolved
    std::shared_ptr<Content> file = nullptr;
    // A key held alone, written as one hold line: the key and its long press and repeats, so a
    // moment inside the hold is its raw events so far.
    std::optional<int> heldKey = std::nullopt;
    std::vector<Entry> heldEvents = {};
  };
  struct Hold {
    int id;
    uint64_t down;
    bool longSeen = false;
    std::vector<Entry> events;  // its long press and repeats, placed once it turns raw
  };
  static void spellOut(std::vector<Entry>& entries, const Hold& hold, int key);
  static std::string pressLine(int key) { return "keyevent " + keyWord(key) + " short"; }
  std::vector<Entry> spelled() const;  // the entries, keys still down as their events so far
  static std::string text(const Entry& entry);

  std::string preamble_;
  std::vector<Entry> entries_;
  std::map<int, Hold> holds_;  // by key
  int nextHold_ = 1;
  std::map<std::string, std::shared_ptr<Content>> latest_;  // by file name
  std::deque<std::shared_ptr<Content>> superseded_;          // oldest first, still kept
  size_t supersededBytes_ = 0;
};

}  // namespace phonesim::serve

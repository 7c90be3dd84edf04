// What a person did in the browser, kept as a scenario that `phonesim run` replays: each line
// at its virtual time, with waits between. A key held down becomes `hold KEY DURATION` when
// nothing happened while it was down, else its raw key events at their times.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "phonesim/scenario.h"

namespace phonesim::serve {

class Recorder {
 public:
  void setPreamble(std::string text) { preamble_ = std::move(text); }
  // A line that happened at virtual time t and took `takes` ms of virtual time itself.
  void note(uint64_t t, std::string line, uint64_t takes = 0);
  void keyDown(uint64_t t, int key);
  // A long press or repeat that the firmware made for a key held down (mode: "long", "repeat").
  void heldEvent(uint64_t t, int key, const std::string& mode);
  void keyUp(uint64_t t, int key);
  bool held(int key) const { return holds_.contains(key); }
  // The whole session up to virtual time now; keys still down appear as their events so far.
  std::string scenario(uint64_t now) const;

 private:
  struct Entry {
    uint64_t t;
    std::string line;
    uint64_t takes = 0;
    int hold = 0;  // the hold whose place this entry keeps, until it is resolved
  };
  struct Hold {
    int id;
    uint64_t down;
    bool longSeen = false;
    std::vector<Entry> events;  // its long press and repeats, placed once it turns raw
  };
  static void spellOut(std::vector<Entry>& entries, const Hold& hold, int key);

  std::string preamble_;
  std::vector<Entry> entries_;
  std::map<int, Hold> holds_;  // by key
  int nextHold_ = 1;
};

}  // namespace phonesim::serve

// A replica of the phone's past: a fresh phone made at a start point of the history (its start
// or a keyframe), fed the recorded inputs from there, held at an exact guest instruction count. It runs in a process of its own
// (forked): the live phone is held deep inside its own inputs, so the past cannot be rebuilt in
// its place, and a process ends cleanly wherever its guest was held. The replica works on its
// own copy of folder 22 and makes no outputs (no trace, no pictures); ending it kills it, and
// none of its guest code runs after.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

#include "core/history.h"
#include "emulator/debugger.h"

namespace core {

// The breakpoints and watchpoints a replay goes through.
struct Breaks {
  struct Watch {
    uint32_t address, length;
    emu::WatchKind kind;
  };
  std::vector<uint32_t> breakpoints;
  std::vector<Watch> watchpoints;
};

// A breakpoint or watchpoint the replay came to.
struct Hit {
  uint64_t count;  // the instruction count there (a watchpoint's: with the access made)
  emu::Stop::Reason reason;
  emu::WatchKind kind;   // watchpoints
  uint32_t address = 0;  // watchpoints: the address accessed
};

struct Reached {
  uint64_t count;         // where the replica is held now
  bool ended;             // the recorded inputs ran out first: it is where the phone is now
  std::vector<Hit> hits;  // the hits on the way, or the one it stopped at
};

class Replica {
 public:
  // Starts the process at the newest start point at or before the instruction count `from`
  // (the history's start by default); its phone waits there for runTo.
  explicit Replica(const History& history, uint64_t from = 0);
  ~Replica();
  Replica(const Replica&) = delete;
  Replica& operator=(const Replica&) = delete;

  // Runs on until the guest is about to begin an instruction with the count `until`: with
  // stopAtHit at the first breakpoint or watchpoint before it instead, else noting each one.
  // nullopt once interrupted() (asked while it runs) answers true or the process is gone: the
  // replica is then of no further use.
  std::optional<Reached> runTo(uint64_t until, const Breaks& breaks, bool stopAtHit,
                               const std::function<bool()>& interrupted);
  uint64_t count() const { return count_; }
  // Registers 0-15 and the CPSR where it is held; memory as a debugger reads it (nullopt: not
  // all of it is mapped). Empty answers once the process is gone.
  std::optional<std::array<uint32_t, 17>> registers();
  std::optional<std::vector<uint8_t>> memory(uint32_t address, uint32_t length);

 private:
  std::optional<std::vector<uint8_t>> ask(const std::vector<uint8_t>& order, const std::function<bool()>& interrupted);

  pid_t pid_ = -1;
  int fd_ = -1;
  std::filesystem::path folder_;
  uint64_t count_;
};

}  // namespace core

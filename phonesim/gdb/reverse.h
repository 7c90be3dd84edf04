// Going back for the stub: `bs` and `bc` (reverse-stepi, reverse-continue, and what gdb builds
// of them: reverse-step, -next, -finish), and while the debugger looks at the past, the packets
// that read it and go forward through it. The past is a replica (core/replica.h) of the phone's
// history held at a guest instruction count; the live phone stays held where it was, and going
// forward to the present hands the debugger back to it.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/phone_core.h"
#include "core/replica.h"

namespace phonesim::gdb {

class Reverse {
 public:
  // console sends a line of text to the debugger's console; interrupted answers true when the
  // debugger has sent a Ctrl-C (asked while a replay runs).
  Reverse(core::PhoneCore& live, std::function<void(const std::string&)> console, std::function<bool()> interrupted);
  ~Reverse();

  // Asked first for each packet: the answer, or nullopt for the stub to answer it of the live
  // phone (which is also where breakpoints go).
  std::optional<std::string> answer(const std::string& packet);
  // The debugger's breakpoints and watchpoints, which replays go through.
  void noteBreakpoint(uint32_t address, bool on);
  void noteWatchpoint(uint32_t address, uint32_t length, emu::WatchKind kind, bool on);
  bool inPast() const { return at_.has_value(); }

 private:
  std::optional<std::string> refusal() const;
  uint64_t position() const;
  std::string stepBack();
  std::string continueBack();
  std::string stepForward();
  std::string continueForward();
  std::optional<std::string> goTo(uint64_t count);
  void backToLive();
  std::function<bool()> watchForCtrlC();
  std::string cutShort();
  std::string replyFor(const core::Hit& hit) const;
  std::string readRegister(const std::string& number);
  std::string readRegisters();
  std::string readMemory(const std::string& args);
  std::string failed(const std::string& why);

  core::PhoneCore& live_;
  std::function<void(const std::string&)> console_;
  std::function<bool()> interrupted_;
  core::Breaks breaks_;
  std::unique_ptr<core::Replica> replica_;
  std::optional<uint64_t> at_;  // the count looked at, while in the past
  bool afterAccess_ = false;    // held at a watchpoint on the way forward, the access made
  bool ctrlC_ = false;          // the replay running was stopped by the debugger
  std::string lastStop_;
};

}  // namespace phonesim::gdb

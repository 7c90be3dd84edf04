// The GDB remote stub: holds the phone while the debugger looks at it, and tells the debugger
// where and why the guest stopped. Everything runs on the phone's thread; virtual time stands
// still while the phone is held.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/phone_core.h"
#include "phonesim/gdb/connection.h"
#include "phonesim/gdb/firmware_image.h"
#include "phonesim/gdb/reverse.h"

namespace phonesim::gdb {

class Stub : public emu::Debugger {
 public:
  // What the stub's owner hears of, on the phone's thread.
  struct Events {
    std::function<void(const std::string& stop)> held;  // the phone is held ("" at attach, else the stop reply)
    std::function<void()> resumed;                      // the debugger lets it go on
    std::function<void()> detached;                     // the debugger has gone (detach, kill, closed)
    // `kill` ends the program (run): from then on no guest code runs. Otherwise it detaches.
    bool killEnds = false;
  };

  // Attaches to the phone's CPU and holds the phone until the debugger lets it go on.
  Stub(core::PhoneCore& phone, std::unique_ptr<Connection> connection, Events events);
  ~Stub() override;  // detaches
  Stub(const Stub&) = delete;
  Stub& operator=(const Stub&) = delete;

  emu::Resume stopped(const emu::Stop& stop) override;
  bool interruptPending() override;

  // Between inputs: a Ctrl-C that came while the phone was idle stops it here.
  void poll();
  // The scenario ended: the debugger learns that the program exited with this status.
  void exited(int status);
  bool attached() const { return attached_; }
  int fd() const { return attached_ ? connection_->fd() : -1; }
  bool killed() const { return killed_; }

 private:
  // Sends the stop reply (unless empty) and answers packets until the debugger resumes.
  emu::Resume hold(std::string reply);
  void holdOutsideGuest(const std::string& reply);
  void holdBetweenInputs(const std::string& reply);
  void callForDebugger();
  std::optional<std::string> answer(const std::string& packet, std::optional<emu::Resume>& resume);
  std::string readRegisters();
  void writeRegisters(const std::string& hex);
  std::string readMemory(const std::string& args);
  std::string writeMemory(const std::string& args);
  std::string breakpoint(const std::string& packet);
  std::string transfer(const std::string& args);
  std::string monitor(const std::string& hexLine);
  void modulesChanged();
  void kill();
  emu::Resume endGuestCall();
  bool ending() const { return killed_ && events_.killEnds; }
  void console(const std::string& text);
  void detach();

  core::PhoneCore& phone_;
  std::unique_ptr<Connection> connection_;
  Events events_;
  std::optional<FirmwareFile> firmware_;  // the program gdb is told of; none when it cannot be written
  bool attached_ = true;
  bool killed_ = false;
  bool holding_ = false;
  bool betweenInputs_ = false;    // held where no guest call is in progress and no input half done
  bool monitoring_ = false;       // a monitor command runs the phone: stops are not reported
  bool calling_ = false;          // the stub runs a function gdb calls
  bool interrupted_ = false;      // a Ctrl-C came while the phone was held: it stops at the next chance
  bool librariesChanged_ = false; // modules came or went while held: the next stop says so
  std::string lastStop_ = "S05";
  std::shared_ptr<Stub*> self_;  // what the phone's module observer reaches; null once gone
  Reverse reverse_;              // going back: asked first for each packet
};

}  // namespace phonesim::gdb

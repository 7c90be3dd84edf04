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
#include "phonesim/gdb/reverse.h"

namespace phonesim::gdb {

class Stub : public emu::Debugger {
 public:
  // Attaches to the phone's CPU and holds the phone until the debugger lets it go on. resumed
  // is called each time the debugger lets the phone go on (a served phone's clock restarts).
  Stub(core::PhoneCore& phone, std::unique_ptr<Connection> connection, std::function<void()> resumed = {});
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
  emu::Resume hold(const std::string& reply);
  void holdOutsideGuest(const std::string& reply);
  std::optional<std::string> answer(const std::string& packet, std::optional<emu::Resume>& resume);
  std::string readRegisters();
  void writeRegisters(const std::string& hex);
  std::string readMemory(const std::string& args);
  std::string writeMemory(const std::string& args);
  std::string breakpoint(const std::string& packet);
  std::string transfer(const std::string& args);
  std::string libraryList();
  void modulesChanged();
  void console(const std::string& text);
  void detach();

  core::PhoneCore& phone_;
  std::unique_ptr<Connection> connection_;
  bool attached_ = true;
  bool killed_ = false;
  bool holding_ = false;
  std::string lastStop_ = "S05";
  std::function<void()> resumed_;
  std::shared_ptr<Stub*> self_;  // what the phone's module observer reaches; null once gone
  Reverse reverse_;              // going back: asked first for each packet
};

}  // namespace phonesim::gdb

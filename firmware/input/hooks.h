// What modules register to take part in the firmware's handling: key hooks (every key event,
// newest first, until one keeps it), event hooks (per UI event, newest first, until one takes it)
// and deferred calls (run in order once the current input's handling is done).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "firmware/function_ref.h"
#include "firmware/logic/module_id.h"

namespace fw {

class Phone;

struct Hook {
  ModuleId owner;
  uint32_t fn;
  bool operator==(const Hook&) const = default;
};
struct DeferredCall { ModuleId owner; uint32_t fn; };

class Hooks {
 public:
  explicit Hooks(Phone& phone) : phone_(phone) {}

  void setKeyHook(ModuleId owner, uint32_t fn, bool add);
  void setEventHook(ModuleId owner, uint32_t event, uint32_t fn, bool add);
  void defer(ModuleId owner, uint32_t fn);

  bool deliverKey(int key, uint32_t mode);  // key hooks; true when one kept the key
  bool raiseEvent(uint32_t code);           // event hooks; true when one took the event
  void runDeferred();                       // until none is left, calls deferred meanwhile too

  // Remove every hook owner registered and every hook whose function lies in owner's image; the
  // deferred calls of owner and those into its image. Each answers a description of every entry it removed.
  std::vector<std::string> removeHooksOf(ModuleId owner, const std::function<bool(uint32_t)>& inImage);
  std::vector<std::string> removeDeferredOf(ModuleId owner, const std::function<bool(uint32_t)>& inImage);

  const std::vector<Hook>& keyHooks() const { return keyHooks_; }
  const std::map<uint32_t, std::vector<Hook>>& eventHooks() const { return eventHooks_; }

 private:
  // Calls hooks newest first until one's answer passes takes; a hook that an earlier one removed
  // (live no longer holds it) is skipped. True when one took it.
  bool run(const std::vector<Hook>& hooks, FunctionRef<const std::vector<Hook>*()> live,
           std::initializer_list<uint32_t> args, bool (*takes)(uint32_t));

  Phone& phone_;
  std::vector<Hook> keyHooks_;
  std::map<uint32_t, std::vector<Hook>> eventHooks_;
  std::deque<DeferredCall> deferred_;  // taken from the front: a long queue costs no copying
};

}  // namespace fw

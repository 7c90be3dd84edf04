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
#include "firmware/input/hook_list.h"
#include "firmware/kernel/guest_calls.h"
#include "firmware/logic/module_id.h"
#include "firmware/resources/record_ram.h"

namespace fw {

class ModuleTable;
class Scheduler;
class Trace;

struct DeferredCall { ModuleId owner; uint32_t fn; };

class Hooks {
 public:
  // What one module may hold: key hooks, and event hooks over all events together.
  static constexpr uint32_t kKeyHooksPerModule = 64, kEventHooksPerModule = 256;

  // Calls hooks through guest (only those of live modules, as modules tells), keeps event messages
  // in ram, and traces keys and events at the scheduler's time.
  Hooks(RecordRam& ram, GuestCalls& guest, const ModuleTable& modules, const Scheduler& clock, Trace& trace)
      : ram_(ram), guest_(guest), modules_(modules), clock_(clock), trace_(trace) {}

  // Adds or removes a hook; false, with a `refused` record, for an add past the module's quota.
  bool setKeyHook(ModuleId owner, uint32_t fn, bool add);
  bool setEventHook(ModuleId owner, uint32_t event, uint32_t fn, bool add);
  void defer(ModuleId owner, uint32_t fn);

  bool deliverKey(int key, uint32_t mode);  // key hooks; true when one kept the key
  bool raiseEvent(uint32_t code);           // event hooks; true when one took the event
  void runDeferred();                       // until none is left, calls deferred meanwhile too

  // Remove every hook owner registered and every hook whose function lies in owner's image; the
  // deferred calls of owner and those into its image. Each answers a description of every entry it removed.
  std::vector<std::string> removeHooksOf(ModuleId owner, const std::function<bool(uint32_t)>& inImage);
  std::vector<std::string> removeDeferredOf(ModuleId owner, const std::function<bool(uint32_t)>& inImage);

  const HookList& keyHooks() const { return keyHooks_; }
  const std::map<uint32_t, HookList>& eventHooks() const { return eventHooks_; }

  // The hooks with their order and quotas, and the deferred calls still to run.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  // Calls hooks newest first until one's answer passes takes; a hook that an earlier one removed
  // (live no longer holds it) is skipped. True when one took it.
  bool run(const HookList& hooks, FunctionRef<const HookList*()> live, std::initializer_list<uint32_t> args,
           bool (*takes)(uint32_t));
  // Adds to or removes from list, keeping count, owner's hooks there, within quota.
  bool set(HookList& list, std::map<ModuleId, uint32_t>& count, uint32_t quota, const char* service,
           const Hook& hook, bool add);
  void forget(std::map<ModuleId, uint32_t>& count, ModuleId owner);

  RecordRam& ram_;
  GuestCalls& guest_;
  const ModuleTable& modules_;
  const Scheduler& clock_;
  Trace& trace_;
  HookList keyHooks_;
  std::map<uint32_t, HookList> eventHooks_;
  std::map<ModuleId, uint32_t> keyHooksBy_, eventHooksBy_;
  std::deque<DeferredCall> deferred_;  // taken from the front: a long queue costs no copying
};

}  // namespace fw

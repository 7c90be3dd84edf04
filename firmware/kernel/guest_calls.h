// What the firmware's parts need of the kernel to run guest code for a module: a call into the
// module (a fault is reported and unloads it), firmware work on the module's data, the budget of
// callbacks at one virtual instant, and a service refusal reported against the module.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "firmware/logic/module_id.h"

namespace fw {

class GuestCalls {
 public:
  // nullopt when the call faulted (already reported).
  virtual std::optional<uint32_t> callGuest(ModuleId module, uint32_t address,
                                            std::initializer_list<uint32_t> args) = 0;
  // false when a bad pointer or a passed quota made action a fault of module.
  virtual bool onModuleData(ModuleId module, const std::function<void()>& action) = 0;
  // false when one more callback of module at this instant is a watchdog fault.
  virtual bool withinInstantBudget(ModuleId module, uint32_t fn) = 0;
  virtual void reportRefusal(ModuleId module, const char* service, const std::string& reason) = 0;

 protected:
  ~GuestCalls() = default;
};

}  // namespace fw

// What key input needs of the kernel: an input run to its end (hooks, the firmware's handling,
// deferred calls, unloads, repaint), and the power switch.
#pragma once
#include "firmware/function_ref.h"

namespace fw {

class InputLoop {
 public:
  virtual void input(FunctionRef<void()> action) = 0;
  virtual bool poweredOn() const = 0;
  virtual void powerOff() = 0;
  virtual void powerOn() = 0;

 protected:
  ~InputLoop() = default;
};

}  // namespace fw

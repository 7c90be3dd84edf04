// The host work that services do for one top-level guest call, beside the CPU's count of guest
// instructions: one unit per byte copied, read or written, per pixel decoded or drawn, per text
// unit laid out and per entry scanned. A call whose services pass the budget is stopped as a
// watchdog fault of its module, whatever services it used.
#pragma once
#include <cstdint>
#include <string>

namespace fw {

class HostCost {
 public:
  // Far above the busiest call of a real applet (see docs/firmware.md for the figures).
  static constexpr uint64_t kBudget = 256ull << 20;

  // A top-level guest call begins: nothing spent yet.
  void startCall() { spent_ = 0; }
  // Adds units to the call's cost; true while it is within the budget.
  bool charge(uint64_t units) {
    spent_ += units;
    return spent_ <= kBudget;
  }
  uint64_t spent() const { return spent_; }
  static std::string faultReason() {
    return "watchdog: its services did more than " + std::to_string(kBudget) + " units of host work in one call";
  }

 private:
  uint64_t spent_ = 0;
};

}  // namespace fw

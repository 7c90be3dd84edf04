// The log that CoreProbe instances share: {count, tag, tag, ...} in firmware RAM, where each hook
// call of an instance appends that instance's tag.
#pragma once
#include <vector>

#include "firmware/phone.h"

namespace core_test {

class CallLog {
 public:
  static constexpr uint32_t kWords = 32;  // the count, then room for 31 tags (core_probe.cpp)

  explicit CallLog(fw::Phone& phone) : phone_(phone), address_(phone.allocRecord(4 * kWords)) {}
  uint32_t address() const { return address_; }

  // The tags written since the last take, in call order.
  std::vector<int> take() {
    std::vector<int> tags(phone_.memory().read32(address_));
    for (size_t i = 0; i < tags.size(); i++) tags[i] = int(phone_.memory().read32(address_ + 4 * uint32_t(i + 1)));
    phone_.memory().write32(address_, 0);
    return tags;
  }

 private:
  fw::Phone& phone_;
  uint32_t address_;
};

}  // namespace core_test

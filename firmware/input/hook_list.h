// One list of hooks in the order they were added, with add, remove and lookup in O(log n): a
// hook added again moves to the newest place.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "firmware/logic/module_id.h"
#include "firmware/logic/state_io.h"

namespace fw {

struct Hook {
  ModuleId owner;
  uint32_t fn;
  auto operator<=>(const Hook&) const = default;
};

class HookList {
 public:
  // Iterates the hooks oldest first.
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Hook;
    using difference_type = std::ptrdiff_t;
    using pointer = const Hook*;
    using reference = const Hook&;
    Iterator() = default;
    explicit Iterator(std::map<uint64_t, Hook>::const_iterator at) : at_(at) {}
    const Hook& operator*() const { return at_->second; }
    const Hook* operator->() const { return &at_->second; }
    Iterator& operator++() { ++at_; return *this; }
    Iterator operator++(int) { Iterator was = *this; ++at_; return was; }
    Iterator& operator--() { --at_; return *this; }
    Iterator operator--(int) { Iterator was = *this; --at_; return was; }
    bool operator==(const Iterator&) const = default;

   private:
    std::map<uint64_t, Hook>::const_iterator at_;
  };

  // Adds the hook as the newest; false when it was there already (it is moved).
  bool add(const Hook& hook);
  bool remove(const Hook& hook);  // false when it was not there
  bool contains(const Hook& hook) const { return seqOf_.contains(hook); }
  // Removes every hook that test accepts, calling it once for each hook, oldest first.
  template <class Test>
  void removeIf(Test&& test) {
    for (auto it = bySeq_.begin(); it != bySeq_.end();) {
      if (test(it->second)) {
        seqOf_.erase(it->second);
        it = bySeq_.erase(it);
      } else {
        ++it;
      }
    }
  }

  size_t size() const { return bySeq_.size(); }
  bool empty() const { return bySeq_.empty(); }
  Iterator begin() const { return Iterator(bySeq_.begin()); }
  Iterator end() const { return Iterator(bySeq_.end()); }
  const Hook& operator[](size_t index) const { return *std::next(begin(), std::ptrdiff_t(index)); }  // for checks

  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  std::map<uint64_t, Hook> bySeq_;
  std::map<Hook, uint64_t> seqOf_;
  uint64_t next_ = 0;
};

}  // namespace fw

// What a scenario command does when it runs. A long scenario holds a step for every line, so a
// step is 16 bytes: a plain function, and in place the command's callable when it is at most 8
// bytes that copy as bytes (a key and its mode, a duration); a bigger one lives on the heap.
#pragma once
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace phonesim {

class Runner;

class Step {
 public:
  Step() = default;
  template <class F, class Fn = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<Fn, Step> && std::is_invocable_v<const Fn&, Runner&>>>
  Step(F&& f) {  // NOLINT: a compiler returns its lambda as the step
    if constexpr (sizeof(Fn) <= sizeof(Store) && alignof(Fn) <= alignof(Store) && std::is_trivially_copyable_v<Fn>) {
      ::new (static_cast<void*>(store_.bytes)) Fn(std::forward<F>(f));
      act_ = [](Act act, Store& store, Runner* runner) {
        if (act == Act::Run) (*std::launder(reinterpret_cast<const Fn*>(store.bytes)))(*runner);
        return true;
      };
    } else {
      store_.heap = std::make_unique<Fn>(std::forward<F>(f)).release();
      act_ = [](Act act, Store& store, Runner* runner) {
        auto* fn = static_cast<Fn*>(store.heap);
        if (act == Act::Run) {
          (*fn)(*runner);
        } else if (act == Act::Drop) {
          std::unique_ptr<Fn> owned(fn);  // dropped: owned again, and freed
        }
        return false;
      };
    }
  }
  Step(Step&& other) noexcept : store_(other.store_), act_(std::exchange(other.act_, nullptr)) {}
  Step& operator=(Step&& other) noexcept {
    if (this != &other) {
      drop();
      store_ = other.store_;
      act_ = std::exchange(other.act_, nullptr);
    }
    return *this;
  }
  ~Step() { drop(); }

  void operator()(Runner& runner) const { act_(Act::Run, store_, &runner); }
  explicit operator bool() const { return act_ != nullptr; }
  // A copy of a step held in place, whose bytes are the whole of it; an empty step otherwise.
  Step copy() const {
    Step step;
    if (act_ && act_(Act::InPlace, store_, nullptr)) {
      step.store_ = store_;
      step.act_ = act_;
    }
    return step;
  }

 private:
  enum class Act { Run, Drop, InPlace };  // InPlace: answers whether the callable is in place
  union Store {
    alignas(8) unsigned char bytes[8];
    void* heap;
  };
  using Action = bool (*)(Act, Store&, Runner*);  // true when in place

  void drop() {
    if (act_) act_(Act::Drop, store_, nullptr);
    act_ = nullptr;
  }

  mutable Store store_{};
  Action act_ = nullptr;
};

}  // namespace phonesim

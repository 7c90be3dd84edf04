// The phone's thread: requests reach the phone through a queue, so everything the firmware
// does happens on this one thread, in between the clock catching up with the wall clock.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

#include "phonesim/serve/events.h"
#include "phonesim/serve/session.h"

namespace phonesim::serve {

using SessionFactory = std::function<std::unique_ptr<PhoneSession>()>;

class PhoneThread {
 public:
  // Makes the first session here (what it throws is thrown here), then hands it to the phone's
  // thread: from then on sessions are touched only there.
  explicit PhoneThread(SessionFactory makeSession);
  ~PhoneThread();  // stops the thread; open event streams end
  PhoneThread(const PhoneThread&) = delete;
  PhoneThread& operator=(const PhoneThread&) = delete;

  // Runs fn on the phone's thread (after the clock caught up) and answers its result; an
  // exception it throws is thrown here.
  template <class Fn>
  auto call(Fn fn) -> std::invoke_result_t<Fn, PhoneSession&> {
    using Result = std::invoke_result_t<Fn, PhoneSession&>;
    std::packaged_task<Result(PhoneSession&)> task(std::move(fn));
    auto result = task.get_future();
    enqueue([task = std::make_shared<decltype(task)>(std::move(task))](PhoneSession& s) { (*task)(s); });
    return result.get();
  }

  // A fresh phone from the factory in place of the current one (a phone switched off stays
  // off); every open stream starts over with it.
  void restart();
  // The phone replaced by a saved state (RequestError 400 with the reason when it is refused,
  // the phone as it was then); every open stream starts over with it.
  void loadState(const std::string& bytes);

  EventHub& events() { return hub_; }

 private:
  using Task = std::function<void(PhoneSession&)>;
  void enqueue(Task task);
  void loop();

  SessionFactory makeSession_;
  std::unique_ptr<PhoneSession> session_;
  EventHub hub_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace phonesim::serve

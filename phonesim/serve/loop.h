// The phone's thread: requests reach the phone through a queue, so everything the firmware
// does happens on this one thread, in between the clock catching up with the wall clock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "phonesim/serve/events.h"
#include "phonesim/serve/session.h"
#include "phonesim/serve/timeline.h"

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
  // While a debugger holds the phone, its thread answers nothing: a call is refused at once
  // (RequestError 409).
  template <class Fn>
  auto call(Fn fn) -> std::invoke_result_t<Fn, PhoneSession&> {
    if (held_) throw RequestError(409, "the phone is held by the debugger");
    using Result = std::invoke_result_t<Fn, PhoneSession&>;
    std::packaged_task<Result(PhoneSession&)> task(std::move(fn));
    auto result = task.get_future();
    enqueue([task = std::make_shared<decltype(task)>(std::move(task))](PhoneSession& s) { (*task)(s); });
    return result.get();
  }

  // As call, for what changes the phone: on a phone the page rewound, the history forks there
  // first (the timeline), and fn runs on the phone that goes on from that moment.
  template <class Fn>
  auto input(Fn fn) -> std::invoke_result_t<Fn, PhoneSession&> {
    return call([this, fn = std::move(fn)](PhoneSession&) mutable {
      forkIfPast();
      return fn(*session_);
    });
  }

  // A move on the timeline (seek, step back, live), on the phone's thread; answers the timeline's
  // state. Every open stream starts over with the phone then shown.
  fw::Json travel(std::function<void(Timeline&, std::unique_ptr<PhoneSession>&)> move);
  fw::Json timelineState();
  // A new event stream, once the open ones have what changed; null when too many are open.
  std::shared_ptr<EventStream> openStream();

  // A fresh phone from the factory in place of the current one (a phone switched off stays
  // off); every open stream starts over with it.
  void restart();
  // The phone replaced by a saved state (RequestError 400 with the reason when it is refused,
  // the phone as it was then); every open stream starts over with it.
  void loadState(const std::string& bytes);

  EventHub& events() { return hub_; }

  // Runs task on the phone's thread later; nobody waits for it (false: the phone is stopping).
  bool post(std::function<void(PhoneSession&)> task);
  // On the phone's thread: a debugger holds the phone in this state (the page's), or lets it go
  // (nullopt). The state goes out to the page at once.
  void setHeld(std::optional<fw::Json> state);
  std::optional<fw::Json> heldState();  // from any thread

 private:
  using Task = std::function<void(PhoneSession&)>;
  void enqueue(Task task);
  void loop();
  void forkIfPast();
  std::vector<std::string> welcome();  // what a stream starts with, the timeline's state in its hello

  SessionFactory makeSession_;
  std::unique_ptr<PhoneSession> session_;  // the phone shown: live, or a moment the page went back to
  Timeline timeline_;
  EventHub hub_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::atomic<bool> held_{false};
  std::optional<fw::Json> heldState_;  // under mutex_
  std::thread thread_;
};

}  // namespace phonesim::serve

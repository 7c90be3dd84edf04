/*
 * Carries requests from any thread to the one thread that runs the phone. enqueue adds a task
 * under the mutex and wakes loop, which takes the whole queue, catches the phone up with the wall
 * clock, runs the tasks in order, moves a wait on and publishes to the hub. restart and loadState
 * travel the same queue, so a session is not replaced while another task uses it.
 */
#include "phonesim/serve/loop.h"

#include <iostream>

namespace phonesim::serve {

// thread_ is declared last in the class, so the session, queue and mutex exist before loop starts
// to use them.
PhoneThread::PhoneThread(SessionFactory makeSession)
    : makeSession_(std::move(makeSession)), session_(makeSession_()), thread_([this] { loop(); }) {}

void PhoneThread::restart() {
  call([this](PhoneSession&) {
    auto fresh = makeSession_();  // should it throw, the phone that runs goes on
    session_->cancelWait("the wait was cut short by a restart");
    session_ = std::move(fresh);
    hub_.broadcast(session_->welcome());
  });
}

void PhoneThread::loadState(const std::string& bytes) {
  call([&](PhoneSession& session) {
    session.loadState(bytes);
    hub_.broadcast(session.welcome());
  });
}

PhoneThread::~PhoneThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  hub_.closeAll();
}

void PhoneThread::enqueue(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) throw RequestError(503, "the phone is shutting down");
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void PhoneThread::loop() {
  for (;;) {
    std::deque<Task> tasks;
    // A session in the middle of a wait gives a time already reached, so the loop comes round
    // again at once for the next slice.
    auto wakeAt = session_->waiting() ? WallClock::now() : session_->nextWake();
    {
      std::unique_lock lock(mutex_);
      auto ready = [this] { return stopping_ || !tasks_.empty(); };
      if (wakeAt == WallClock::time_point::max()) wake_.wait(lock, ready);
      else wake_.wait_until(lock, wakeAt, ready);
      if (stopping_) break;
      tasks.swap(tasks_);
    }
    try {
      session_->catchUp(WallClock::now());
    } catch (const std::exception& e) {  // the phone goes on; requests still get answers
      std::cerr << "phonesim serve: " << e.what() << "\n";
    }
    // session_ is read afresh for each task, so tasks queued behind a restart get the new session.
    for (auto& task : tasks) task(*session_);
    session_->continueWait();
    session_->publish(hub_);
  }
  // Requests still queued are dropped: their callers learn of it as a broken promise.
  std::lock_guard lock(mutex_);
  tasks_.clear();
}

}  // namespace phonesim::serve

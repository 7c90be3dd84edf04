#include "phonesim/serve/loop.h"

#include <iostream>

namespace phonesim::serve {

PhoneThread::PhoneThread(SessionFactory makeSession)
    : makeSession_(std::move(makeSession)), session_(makeSession_()), thread_([this] { loop(); }) {}

void PhoneThread::restart() {
  call([this](PhoneSession&) {
    auto fresh = makeSession_();  // should it throw, the phone that runs goes on
    session_->cancelWait("the wait was cut short by a restart");
    timeline_.reset();
    session_ = std::move(fresh);
    hub_.broadcast(welcome());
  });
}

// A state loaded while the past is shown is loaded into the live phone; what came before it is
// not in the state, so the timeline starts over there.
void PhoneThread::loadState(const std::string& bytes) {
  call([&](PhoneSession&) {
    timeline_.goLive(session_);
    session_->loadState(bytes);
    timeline_.reset();
    hub_.broadcast(welcome());
  });
}

fw::Json PhoneThread::travel(std::function<void(Timeline&, std::unique_ptr<PhoneSession>&)> move) {
  return call([&](PhoneSession&) {
    session_->cancelWait("the wait was cut short by a move on the timeline");
    move(timeline_, session_);
    hub_.broadcast(welcome());
    return timeline_.json(*session_);
  });
}

fw::Json PhoneThread::timelineState() {
  return call([this](PhoneSession& s) { return timeline_.json(s); });
}

void PhoneThread::forkIfPast() {
  if (!timeline_.past()) return;
  timeline_.fork(session_);
  hub_.broadcast(welcome());
}

std::shared_ptr<EventStream> PhoneThread::openStream() {
  return call([this](PhoneSession& s) {
    s.publish(hub_);
    return hub_.open(welcome());
  });
}

std::vector<std::string> PhoneThread::welcome() { return session_->welcome(timeline_.json(*session_)); }

PhoneThread::~PhoneThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  session_.reset();  // while the rest is there: an attached debugger is told of the phone's going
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

bool PhoneThread::post(std::function<void(PhoneSession&)> task) {
  try {
    enqueue(std::move(task));
    return true;
  } catch (const RequestError&) {
    return false;
  }
}

void PhoneThread::setHeld(std::optional<fw::Json> state) {
  {
    std::lock_guard lock(mutex_);
    heldState_ = state;
    held_ = state.has_value();
  }
  if (state) hub_.publish("state", *state);
}

std::optional<fw::Json> PhoneThread::heldState() {
  std::lock_guard lock(mutex_);
  return heldState_;
}

void PhoneThread::loop() {
  for (;;) {
    std::deque<Task> tasks;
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
    for (auto& task : tasks) task(*session_);
    session_->continueWait();
    session_->publish(hub_);
    if (!timeline_.past()) timeline_.noteFrame(*session_);
  }
  // Requests still queued are dropped: their callers learn of it as a broken promise.
  std::lock_guard lock(mutex_);
  tasks_.clear();
}

}  // namespace phonesim::serve

/*
 * Carries server-sent events from publishers to readers, with one bounded queue per stream. The
 * hub formats an event and pushes a copy to each open stream, and a reader blocks in next() until
 * a message, the timeout or the end. Hub and stream each have a mutex; where both are taken, the
 * hub's comes first, and that order must stay.
 */
#include "phonesim/serve/events.h"

#include <algorithm>

namespace phonesim::serve {

std::string sseMessage(const std::string& event, const fw::Json& data) {
  // Bytes that are not valid UTF-8 become replacement characters; by default dump() would throw on
  // them.
  return sseText(event, data.dump(-1, ' ', false, fw::Json::error_handler_t::replace));
}

std::string sseText(const std::string& event, std::string_view json) {
  std::string message = "event: " + event + "\ndata: ";
  message += json;
  return message + "\n\n";
}

std::optional<std::string> EventStream::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
  if (closed_ || queue_.empty()) return std::nullopt;
  std::string message = std::move(queue_.front().first);
  queue_.pop_front();
  bytes_ -= message.size();
  return message;
}

bool EventStream::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void EventStream::push(std::string message, bool isFrame) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // A queue holds at most one frame, and a newer one takes over its place in the order.
    auto queuedFrame = isFrame ? std::find_if(queue_.begin(), queue_.end(), [](auto& m) { return m.second; })
                               : queue_.end();
    if (queuedFrame != queue_.end()) {
      // A smaller frame makes the difference wrap around, yet the unsigned sum still comes out
      // right: 500 bytes replaced by 300 leave bytes_ 200 lower.
      bytes_ += message.size() - queuedFrame->first.size();
      queuedFrame->first = std::move(message);
    } else {
      bytes_ += message.size();
      queue_.emplace_back(std::move(message), isFrame);
    }
    // The newest message stays even if it alone is over the limit.
    while (bytes_ > EventHub::kQueueBytes && queue_.size() > 1) {
      bytes_ -= queue_.front().first.size();
      queue_.pop_front();
    }
  }
  ready_.notify_one();
}

void EventStream::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
    bytes_ = 0;
  }
  ready_.notify_all();
}

std::shared_ptr<EventStream> EventHub::open(std::vector<std::string> first) {
  std::lock_guard lock(mutex_);
  if (closed_ || streams_.size() >= kMaxStreams) return nullptr;
  auto stream = std::make_shared<EventStream>();
  // Filled before the stream joins the list, so these messages precede anything published.
  for (auto& message : first) stream->push(std::move(message), false);
  streams_.push_back(stream);
  return stream;
}

void EventHub::release(const std::shared_ptr<EventStream>& stream) {
  std::lock_guard lock(mutex_);
  std::erase(streams_, stream);
  stream->close();
}

void EventHub::publish(const std::string& event, const fw::Json& data) {
  // Checked first to spare the JSON dump when nobody listens.
  if (listening()) send(sseMessage(event, data), false);
}

void EventHub::publishText(const std::string& event, std::string_view json) {
  if (listening()) send(sseText(event, json), false);
}

void EventHub::publishFrame(std::string message) {
  if (listening()) send(message, true);
}

void EventHub::broadcast(const std::vector<std::string>& messages) {
  for (auto& message : messages) send(message, false);
}

bool EventHub::listening() const {
  std::lock_guard lock(mutex_);
  return !streams_.empty();
}

void EventHub::send(const std::string& message, bool isFrame) {
  std::lock_guard lock(mutex_);
  for (auto& stream : streams_) stream->push(message, isFrame);
}

void EventHub::closeAll() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (auto& stream : streams_) stream->close();
  streams_.clear();
}

}  // namespace phonesim::serve

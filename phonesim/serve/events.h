// Server-sent events: the phone thread publishes, each open stream takes its own queue.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/phone_core.h"

namespace phonesim::serve {

// One event as it goes on the wire: "event: NAME\ndata: JSON\n\n".
std::string sseMessage(const std::string& event, const fw::Json& data);
std::string sseText(const std::string& event, std::string_view json);  // data already JSON text

class EventStream {
 public:
  // The next message, waiting up to timeout; nullopt on timeout or once the stream is closed.
  std::optional<std::string> next(std::chrono::milliseconds timeout);
  bool closed() const;

 private:
  friend class EventHub;
  void push(std::string message, bool isFrame);
  void close();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<std::string, bool>> queue_;  // message, is a frame
  size_t bytes_ = 0;
  bool closed_ = false;
};

class EventHub {
 public:
  // A slow reader loses its oldest events beyond this many queued bytes; an unsent frame is
  // replaced by a newer one rather than queued behind it.
  static constexpr size_t kQueueBytes = 8u << 20;
  static constexpr size_t kMaxStreams = 16;

  // A new stream that starts with the given messages; null when kMaxStreams are open.
  std::shared_ptr<EventStream> open(std::vector<std::string> first);
  void release(const std::shared_ptr<EventStream>& stream);
  void publish(const std::string& event, const fw::Json& data);
  void publishText(const std::string& event, std::string_view json);  // data already JSON text
  void publishFrame(std::string message);
  void broadcast(const std::vector<std::string>& messages);  // whole events, to every stream  // a whole frame event, as frameEvent makes it
  bool listening() const;
  void closeAll();  // every stream ends; later opens are refused

 private:
  void send(const std::string& message, bool isFrame);
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<EventStream>> streams_;
  bool closed_ = false;
};

}  // namespace phonesim::serve

// A served phone for tests: the page's server on a free loopback port in this process, with
// its clock paused so that time moves only when a test steps it, and a client that sends the
// token.
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "core/json.h"
#include "firmware/monitor/trace.h"
#include "phonesim/serve/serve.h"

namespace web_test {

namespace fs = std::filesystem;
using Json = fw::Json;

// The constructor only prepares a scratch folder with a copy of folder 22; a test must call
// serve() before it uses the server, the client or a helper that sends requests. The server
// listens on its own thread while the test talks to it over HTTP.
class ServeTest : public ::testing::Test {
 protected:
  ServeTest() {
    std::random_device seed;
    scratch_ = fs::temp_directory_path() / ("serve-test-" + std::to_string(seed()));
    fs::create_directories(scratch_ / "folder22");
    fs::copy(EXAMPLE_FOLDER22, scratch_ / "folder22", fs::copy_options::recursive);
  }

  ~ServeTest() override {
    // A test may never have called serve(). Otherwise stop() comes first so that listen() returns
    // and the join can end, and the server is destroyed only once its thread is done with it.
    if (server_) {
      server_->stop();
      listener_.join();
      server_.reset();
    }
    std::error_code error;
    // The overload with an error code does not throw, since an exception leaving a destructor
    // would end the whole test program.
    fs::remove_all(scratch_, error);
  }

  // A server's options for this test's folder 22, the build's applets and page, a free port.
  virtual phonesim::serve::ServeOptions serveOptions() const {
    phonesim::serve::ServeOptions options;
    options.port = 0;
    options.folder22 = folder22();
    options.applets = APPLET_DIR;
    options.web = WEB_DIR;
    return options;
  }

  void serve(std::vector<std::string> start = {}, std::chrono::milliseconds headTime = std::chrono::seconds(10)) {
    phonesim::serve::ServeOptions options = serveOptions();
    options.headTime = headTime;
    options.start = std::move(start);
    server_.emplace(options);
    // Binding happens before the thread starts, so the port chosen for port 0 is known when the
    // client is built.
    server_->bind();
    listener_ = std::thread([this] { server_->listen(); });
    client_.emplace("127.0.0.1", server_->port());
    client_->set_default_headers({{"X-Phone-Token", server_->token()}});
    client_->set_read_timeout(5);
    ASSERT_EQ(post("/api/clock", {{"paused", true}})->status, 200);
  }

  fs::path folder22() const { return scratch_ / "folder22"; }
  fs::path scratch() const { return scratch_; }
  phonesim::serve::WebServer& server() { return *server_; }
  httplib::Client& client() { return *client_; }

  httplib::Result get(const std::string& path) { return client_->Get(path.c_str()); }
  httplib::Result post(const std::string& path, const Json& body) {
    return client_->Post(path.c_str(), body.dump(), "application/json");
  }
  Json state() { return Json::parse(get("/api/state")->body); }
  // A command that must succeed.
  void command(const std::string& line) {
    auto res = post("/api/command", {{"line", line}});
    // A failed ASSERT returns from this helper only: the test is marked as failed, but its next
    // line still runs.
    ASSERT_EQ(res->status, 200) << line << ": " << res->body;
  }
  void key(const std::string& name, const std::string& action = "press") {
    auto res = post("/api/key", {{"key", name}, {"action", action}});
    ASSERT_EQ(res->status, 200) << name << " " << action << ": " << res->body;
  }
  void step(uint64_t ms) { ASSERT_EQ(post("/api/clock", {{"step", ms}})->status, 200); }

  struct Event {
    std::string name;
    Json data;
  };
  // Reads the event stream until `done` says so or `seconds` pass; what arrived, in order.
  std::vector<Event> readEvents(const std::function<bool(const std::vector<Event>&)>& done, int seconds = 5) {
    // The stream gets its own connection, which leaves client_ free for requests while events are
    // read.
    httplib::Client events("127.0.0.1", server_->port());
    events.set_read_timeout(seconds);
    std::vector<Event> seen;
    std::string pending;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    events.Get("/api/events", {{"X-Phone-Token", server_->token()}}, [&](const char* data, size_t size) {
      pending.append(data, size);
      // A blank line ends an event, but the data may arrive cut at any byte, so an incomplete rest
      // stays in pending for the next call.
      for (size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
        std::string block = pending.substr(0, end);
        if (!block.starts_with("event: ")) continue;
        size_t line = block.find('\n');
        // In "event: reload" the name starts at 7 and the line ends at 13, so 13 - 7 = 6
        // characters are taken. The data is parsed from just after "data: ".
        seen.push_back({block.substr(7, line - 7), Json::parse(block.substr(block.find("data: ") + 6))});
        // Returning false ends the request at once, so the event that satisfied done is the last
        // one in seen.
        if (done(seen)) return false;
      }
      // The deadline is checked only when data arrives; a silent stream is ended by the read
      // timeout instead.
      return std::chrono::steady_clock::now() < deadline;
    });
    return seen;
  }

 private:
  fs::path scratch_;
  std::optional<phonesim::serve::WebServer> server_;
  std::thread listener_;
  std::optional<httplib::Client> client_;
};

}  // namespace web_test

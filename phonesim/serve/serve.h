// `phonesim serve`: the phone in a browser.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace phonesim::serve {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;                      // 0: any free port
  std::filesystem::path folder22;       // the phone's folder 22 (created when missing)
  std::filesystem::path applets;        // where Noctavo.elf and the others are
  std::vector<std::filesystem::path> moreApplets;  // --applets: offered besides, and first
  std::filesystem::path web;            // the page's files
  std::filesystem::path tokenFile;      // keeps the token across restarts; empty: a new one each time
  std::vector<std::string> start;       // applets started before the page opens
  double speed = 1.0;
  size_t uploadLimit = 1u << 20;        // largest request body, in bytes
  std::chrono::milliseconds headTime{10000};  // a request head must arrive whole within this
  std::string gdb;                      // [HOST:]PORT where a debugger may attach; empty: none
  std::string profile;                  // the named phone profile it starts with; empty: standard
};

class PhoneThread;

// The page's server: static files from the web folder and the API, in front of the phone's
// thread. Construction starts the phone; a bad --start throws ScenarioError.
class WebServer {
 public:
  explicit WebServer(const ServeOptions& options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  int bind();     // the port it listens on; throws std::runtime_error (one line) when it cannot
  void listen();  // serves until stop()
  void stop();    // from any thread
  std::string address() const;  // http://HOST:PORT/?token=TOKEN
  const std::string& token() const { return token_; }
  int port() const { return port_; }
  int debuggerPort() const;  // where a debugger attaches (-1 without --gdb)

 private:
  struct Impl;
  ServeOptions options_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<Impl> impl_;
};

// The subcommand: prints the address, serves until interrupted. Exit status as for `run`.
int runServe(ServeOptions options);

}  // namespace phonesim::serve

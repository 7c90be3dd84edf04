#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "phonesim/serve/serve.h"
#include "phonesim/exit_status.h"
#include "phonesim/serve/gate.h"
#include "phonesim/serve/debugger.h"
#include "phonesim/serve/http.h"
#include "phonesim/scratch_folder.h"
#include "phonesim/serve/security.h"
#include "phonesim/serve/watch.h"

namespace phonesim::serve {
namespace {

constexpr auto kStopGrace = std::chrono::seconds(5);
constexpr size_t kHttpThreads = 24;  // more than EventHub::kMaxStreams, so streams never starve requests


// Set while a request is refused before its body was read: its connection is closed after the
// answer, so the body is never read and holds no worker (the request runs on this thread).
thread_local bool closeAfterAnswer = false;

// Only SO_REUSEADDR (a restart need not wait for old connections to time out), never
// SO_REUSEPORT, with which a second server would share the port with the first.
void listenSocketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Why host:port cannot be listened on, found by trying it the same way.
std::string bindProblem(const std::string& host, int port) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  if (int error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found))
    return "'" + host + "' is not an address of this computer (" + gai_strerror(error) + ")";
  std::string problem = "it cannot be listened on";
  for (addrinfo* a = found; a; a = a->ai_next) {
    int sock = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (sock < 0) continue;
    listenSocketOptions(sock);
    int error = ::bind(sock, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    ::close(sock);
    if (error == EADDRINUSE) problem = "the port is in use (is another phonesim serve running?)";
    else if (error) problem = std::strerror(error);
    if (error) break;
  }
  freeaddrinfo(found);
  return problem;
}

const char* statusText(int status) {
  switch (status) {
    case 400: return "the request is malformed";
    case 404: return "not found";
    case 405: return "that method is not allowed here";
    case 408: return "the request took too long to arrive";
    case 413: return "the request body is too large";
    case 414: return "the request line is too long";
    default: return "the request failed";
  }
}

// Connections wait at the gate until their request head has arrived, then one request is
// served on a worker and the connection goes back to the gate for the next.
class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(std::chrono::milliseconds headTime)
      : gate_(kHttpThreads, headTime, [this](int fd) { serveRequest(fd); }) {}
  void stopGate() { gate_.stop(); }
  // The library listens with a backlog of 5: connections that come together would wait for the
  // client's retries (seconds) before the gate even sees them.
  void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    gate_.admit(sock);
    return true;
  }
  void serveRequest(int fd) {
    DeadlineStream stream(fd);
    bool closed = false;
    closeAfterAnswer = false;
    bool kept = process_request(stream, false, closed, nullptr) && !closed && !closeAfterAnswer && is_running();
    if (kept) {
      gate_.admit(fd);
      return;
    }
    if (closeAfterAnswer) {
      // The answer goes out before the close; what of the body has come is dropped unread.
      ::shutdown(fd, SHUT_WR);
      char skipped[4096];
      while (::recv(fd, skipped, sizeof skipped, MSG_DONTWAIT) > 0) {}
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  ConnectionGate gate_;
};

}  // namespace

struct WebServer::Impl {
  std::shared_ptr<std::string> profile;  // the phone profile the factory makes the phone with
  PhoneThread phone;
  std::vector<std::unique_ptr<AppletWatch>> watches;  // after phone: they stop before the phone goes
  std::optional<DebugPort> debugPort;  // after phone: stops watching before the phone goes
  GatedServer http;
  std::optional<RequestGuard> guard;

  Impl(std::shared_ptr<std::string> chosen, SessionFactory makeSession, std::chrono::milliseconds headTime)
      : profile(std::move(chosen)), phone(std::move(makeSession)), http(headTime) {}
};

WebServer::WebServer(const ServeOptions& options)
    : options_(options), token_(options.tokenFile.empty() ? makeToken() : keptToken(options.tokenFile)) {
  std::filesystem::create_directories(options.folder22);
  // A phone as serve starts it: folder 22, the applets of --start, the clock at its speed.
  auto profile = std::make_shared<std::string>(options.profile);
  impl_ = std::make_unique<Impl>(profile, [options, profile] {
    RunOptions run;
    run.folder22 = options.folder22;
    run.applets = options.applets;
    run.moreApplets = options.moreApplets;
    run.phoneProfile = *profile;
    // With a debugger port, the phone keeps its history from its start: gdb can go back in it.
    if (!options.gdb.empty()) run.phoneCreated = [](core::PhoneCore& phone) { phone.beginHistory(); };
    auto session = std::make_unique<PhoneSession>(run, options.speed);
    for (auto& applet : options.start) session->command("start " + applet).get();
    return session;
  }, options.headTime);
  // One watch a folder, however often it is offered, so a rebuild reloads its module once.
  std::vector<std::filesystem::path> watched;
  for (const auto& folder : options.moreApplets) watched.push_back(folder);
  watched.push_back(options.applets);
  for (size_t i = 0; i < watched.size(); i++) {
    std::error_code error;
    bool seen = std::any_of(watched.begin(), watched.begin() + i,
                            [&](const std::filesystem::path& other) { return std::filesystem::equivalent(other, watched[i], error); });
    if (!seen) impl_->watches.push_back(std::make_unique<AppletWatch>(impl_->phone, watched[i]));
  }
  // These threads only hand new connections to the gate.
  impl_->http.new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(2).release(); };
  impl_->http.set_socket_options(listenSocketOptions);
  if (!options.gdb.empty()) impl_->debugPort.emplace(impl_->phone, options.gdb);
  impl_->http.set_payload_max_length(options.uploadLimit);
  impl_->http.set_tcp_nodelay(true);  // small event messages go out at once, not after an ACK
}

WebServer::~WebServer() { stop(); }

int WebServer::bind() {
  auto& http = impl_->http;
  if (options_.port == 0) port_ = http.bind_to_any_port(options_.host);
  else port_ = http.bind_to_port(options_.host, options_.port) ? options_.port : -1;
  if (port_ <= 0)
    throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port) + ": " +
                             bindProblem(options_.host, options_.port) +
                             "; pick another port with --port N, or --port 0 for any free one");
  impl_->guard.emplace(options_.host, port_, token_);
  http.widenBacklog();

  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    bool answered = impl_->guard->answers(req, res);
    closeAfterAnswer = answered && carriesBody(req);
    if (closeAfterAnswer) res.set_header("Connection", "close");
    return answered ? httplib::Server::HandlerResponse::Handled : httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      sendError(res, 500, e.what());
    } catch (...) {
      sendError(res, 500, "internal error");
    }
  });
  // Errors the server answers itself (a body over the limit, a head too long) in the API's form.
  http.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string message = statusText(res.status);
    if (res.status == 413) {  // the library takes form-encoded bodies up to a smaller size of its own
      bool form = req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded");
      size_t limit = form ? std::min<size_t>(CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH, options_.uploadLimit) : options_.uploadLimit;
      message += " (at most " + std::to_string(limit) + " bytes" + (form ? " when form-encoded)" : ")");
    }
    sendError(res, res.status, message);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                            {"Referrer-Policy", "no-referrer"},
                            {"X-Frame-Options", "DENY"}});
  addApiRoutes(http, impl_->phone);
  addModuleRoutes(http, impl_->phone);
  addProfileRoutes(http, impl_->phone, impl_->profile);
  addStaticRoutes(http, options_.web);
  return port_;
}

void WebServer::listen() { impl_->http.listen_after_bind(); }

void WebServer::stop() {
  if (!impl_) return;
  impl_->phone.events().closeAll();
  try {  // a request waiting on a long wait answers now, so its worker can end
    impl_->phone.call([](PhoneSession& s) { s.cancelWait("the server is stopping"); });
  } catch (...) {  // the phone has already stopped
  }
  impl_->http.stop();
  impl_->http.stopGate();
}

int WebServer::debuggerPort() const { return impl_->debugPort ? impl_->debugPort->port() : -1; }

std::string WebServer::address() const {
  std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
  if (host == "0.0.0.0" || host == "[::]") host = "127.0.0.1";
  return "http://" + host + ":" + std::to_string(port_) + "/?token=" + token_;
}

int runServe(ServeOptions options) {
  // Interrupts are taken by one thread that stops the server; every other thread blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::optional<ScratchFolder> scratch;
  std::optional<WebServer> server;
  std::filesystem::path made;  // the outermost folder of --folder22 that this start creates
  // A start that fails (a port in use) leaves no folder behind that it made itself.
  auto refused = [&](const std::string& message) {
    server.reset();
    std::error_code error;
    if (!made.empty()) std::filesystem::remove_all(made, error);
    std::cerr << message << "\n";
    return kExitUsage;
  };
  try {
    if (options.folder22.empty()) options.folder22 = scratch.emplace().path;
    std::error_code error;
    for (auto path = std::filesystem::absolute(options.folder22, error); !path.empty() && !std::filesystem::exists(path, error);
         path = path.parent_path())
      made = path;
    server.emplace(options);
    server->bind();
  } catch (const ScenarioError& e) {
    return refused(e.what());
  } catch (const std::exception& e) {
    return refused(std::string("phonesim serve: ") + e.what());
  }
  std::cout << "phonesim serve: the phone is at " << server->address() << "\n"
            << "  (open it in a browser; Ctrl-C stops)" << std::endl;
  if (server->debuggerPort() >= 0)
    std::cout << "phonesim serve: a debugger may attach at port " << server->debuggerPort() << std::endl;
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (signal == SIGTERM || signal == SIGINT) {
      // A stop is always answered: should the phone's thread not finish its work in time, the
      // process ends anyway.
      std::thread([] {
        std::this_thread::sleep_for(kStopGrace);
        std::cerr << "phonesim serve: the phone did not stop in time; ending\n";
        std::_Exit(kExitFailed);
      }).detach();
    }
    server->stop();
  });
  server->listen();
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes it when listen ended on its own
  stopper.join();
  return kExitHeld;
}

}  // namespace phonesim::serve

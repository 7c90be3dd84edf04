/*
 * Puts one simulated phone behind an HTTP server and runs it until a signal or the server itself
 * ends it. The constructor sets up the phone and the optional debugger port, bind() takes the port
 * and installs the request checks and routes, and listen() then blocks while pool threads answer.
 * The port found by bind() goes into the cookie name, the host check and the printed address, so
 * bind() comes before all of these. A random token, handed out in that address, opens the /api/
 * paths.
 */
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "phonesim/serve.h"
#include "phonesim/serve_debugger.h"
#include "phonesim/serve_http.h"
#include "phonesim/serve_security.h"

namespace phonesim::serve {
namespace {

constexpr size_t kHttpThreads = 24;  // more than EventHub::kMaxStreams, so streams never starve requests

// Browsers share cookies between the ports of one host, so the port in the name lets two servers
// side by side keep their own tokens.
std::string cookieName(int port) { return "phone_token_" + std::to_string(port); }

}  // namespace

struct WebServer::Impl {
  PhoneThread phone;
  std::optional<DebugPort> debugPort;  // after phone: stops watching before the phone goes
  httplib::Server http;
  // Empty until bind() knows the real port.
  std::optional<HostCheck> hosts;

  explicit Impl(SessionFactory makeSession) : phone(std::move(makeSession)) {}
};

WebServer::WebServer(const ServeOptions& options) : options_(options), token_(makeToken()) {
  std::filesystem::create_directories(options.folder22);
  // A phone as serve starts it: folder 22, the applets of --start, the clock at its speed.
  impl_ = std::make_unique<Impl>([options] {
    RunOptions run;
    run.folder22 = options.folder22;
    run.applets = options.applets;
    auto session = std::make_unique<PhoneSession>(run, options.speed);
    // Goes through the session's command check, so a name with a '/' or ending in ".elf" is
    // refused here too.
    for (auto& applet : options.start) session->command("start " + applet);
    return session;
  });
  if (!options.gdb.empty()) impl_->debugPort.emplace(impl_->phone, options.gdb);
  // httplib takes a raw pointer and deletes the pool itself, hence the release().
  impl_->http.new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kHttpThreads).release(); };
  impl_->http.set_payload_max_length(options.uploadLimit);
  impl_->http.set_tcp_nodelay(true);  // small event messages go out at once, not after an ACK
}

WebServer::~WebServer() { stop(); }

int WebServer::bind() {
  auto& http = impl_->http;
  // Port 0 lets the system choose; either branch leaves -1 in port_ on failure.
  if (options_.port == 0) port_ = http.bind_to_any_port(options_.host);
  else port_ = http.bind_to_port(options_.host, options_.port) ? options_.port : -1;
  if (port_ <= 0) throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
  impl_->hosts.emplace(options_.host, port_);

  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const HostCheck& hosts = *impl_->hosts;
    if (!hosts.allowsHost(req.get_header_value("Host"))) {
      sendError(res, 403, "the Host header does not name this server");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Browsers send no Origin on ordinary page loads, so its absence is accepted and the token
    // check decides.
    if (req.has_header("Origin") && !hosts.allowsOrigin(req.get_header_value("Origin"))) {
      sendError(res, 403, "requests from other origins are refused");
      return httplib::Server::HandlerResponse::Handled;
    }
    auto cookie = cookieValue(req.get_header_value("Cookie"), cookieName(port_));
    // Either the header or the cookie is enough.
    bool hasToken = sameToken(req.get_header_value("X-Phone-Token"), token_) || (cookie && sameToken(*cookie, token_));
    if (req.path == "/" && req.has_param("token")) {  // the printed address: keep the token in a cookie
      if (!sameToken(req.get_param_value("token"), token_)) {
        sendError(res, 403, "wrong token: open the address that phonesim serve printed");
        return httplib::Server::HandlerResponse::Handled;
      }
      res.set_header("Set-Cookie", cookieName(port_) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
      // The redirect takes the token out of the address bar; the browser comes back to "/" with
      // the cookie.
      res.set_redirect("/", 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Paths outside /api/ are served without a token, so a route that needs one must sit under
    // /api/.
    if (req.path.starts_with("/api/") && !hasToken) {
      sendError(res, 403, "no token: open the address that phonesim serve printed");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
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
  http.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                            {"Referrer-Policy", "no-referrer"},
                            {"X-Frame-Options", "DENY"}});
  addApiRoutes(http, impl_->phone);
  addModuleRoutes(http, impl_->phone);
  addStaticRoutes(http, options_.web);
  return port_;
}

void WebServer::listen() { impl_->http.listen_after_bind(); }

void WebServer::stop() {
  if (!impl_) return;
  // An open event stream occupies a pool thread, and listen() returns only after the pool's
  // threads finish, so the streams are ended first.
  impl_->phone.events().closeAll();
  impl_->http.stop();
}

int WebServer::debuggerPort() const { return impl_->debugPort ? impl_->debugPort->port() : -1; }

std::string WebServer::address() const {
  std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
  if (host == "0.0.0.0" || host == "[::]") host = "127.0.0.1";
  return "http://" + host + ":" + std::to_string(port_) + "/?token=" + token_;
}

namespace {

// A fresh folder 22 for a session that names none; removed when serve ends.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "phonesim-serve-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder 22");
    path = pattern;
  }
  ~ScratchFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

}  // namespace

int runServe(ServeOptions options) {
  // Interrupts are taken by one thread that stops the server; every other thread blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit this mask, so it is set before the server creates any.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Declared before server, so destroyed after it: the folder outlives the phone that uses it.
  std::optional<ScratchFolder> scratch;
  std::optional<WebServer> server;
  try {
    if (options.folder22.empty()) options.folder22 = scratch.emplace().path;
    server.emplace(options);
    server->bind();
  } catch (const ScenarioError& e) {
    std::cerr << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "phonesim serve: " << e.what() << "\n";
    return 2;
  }
  std::cout << "phonesim serve: the phone is at " << server->address() << "\n"
            << "  (open it in a browser; Ctrl-C stops)" << std::endl;
  if (server->debuggerPort() >= 0)
    std::cout << "phonesim serve: a debugger may attach at port " << server->debuggerPort() << std::endl;
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
  });
  server->listen();
  // The signal is blocked in that thread, so sigwait takes it, or it stays pending if the thread
  // has already woken; it does not end the process.
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes it when listen ended on its own
  stopper.join();
  return 0;
}

}  // namespace phonesim::serve

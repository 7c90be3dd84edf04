// The server under clients that misbehave: a second server on a taken port, heads that trickle
// in, bodies that trickle in without a token, bodies over the limit, a token file that is no
// file. The page and the API keep answering.
#include "serve_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace web_test {
namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A raw connection to the server, for sending what no HTTP client would.
struct RawConnection {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  explicit RawConnection(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval wait{15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~RawConnection() { ::close(fd); }
  void send(const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  std::string receive() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, size_t(n));
    return got;
  }
};

TEST_F(ServeTest, ASecondServerOnATakenPortIsRefusedWithAWayOut) {
  serve();
  phonesim::serve::ServeOptions options = serveOptions();
  options.port = server().port();
  options.folder22 = scratch() / "other";
  phonesim::serve::WebServer second(options);
  try {
    second.bind();
    FAIL() << "a second server listened on port " << options.port;
  } catch (const std::runtime_error& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("the port is in use"), std::string::npos) << message;
    EXPECT_NE(message.find("--port 0"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
  }
  EXPECT_EQ(get("/api/state")->status, 200) << "the first server still has every request";
}

TEST_F(ServeTest, HeadsThatTrickleInHoldNoWorkerAndAreCutOff) {
  serve({}, std::chrono::milliseconds(1500));
  const std::string head = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server().port()) + "\r\n";
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 40; i++) slow.push_back(std::make_unique<RawConnection>(server().port()));
  // More slow clients than workers, each a byte at a time: the API answers all the while.
  for (size_t byte = 0; byte < 6; byte++) {
    for (auto& c : slow) c->send(head.substr(byte, 1));
    auto res = get("/api/state");
    ASSERT_TRUE(res) << "the API did not answer while slow clients were connected";
    EXPECT_EQ(res->status, 200);
    auto page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Past the head's time each is answered 408 and closed, without the token check ever running.
  std::string answer = slow[0]->receive();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 408")) << answer;
  EXPECT_NE(answer.find("too long to arrive"), std::string::npos);

  RawConnection idle(server().port());  // says nothing at all: closed without a word
  EXPECT_EQ(idle.receive(), "");
  RawConnection whole(server().port());  // a head sent at once is served as usual
  whole.send(head + "X-Phone-Token: " + server().token() + "\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(whole.receive().starts_with("HTTP/1.1 200")) << "a whole head is served";
}

// Without the token a request with a body is refused on its head, on every path, and its
// connection closed: bodies that come a byte at a time take no worker from the page.
TEST_F(ServeTest, BodiesWithoutTheTokenAreRefusedBeforeTheyArrive) {
  serve();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server().port()) + "\r\n";
  const char* heads[] = {"POST / HTTP/1.1\r\n", "PUT /api/files/Noctavo.ini HTTP/1.1\r\n", "POST /index.html HTTP/1.1\r\n"};
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 60; i++) {
    slow.push_back(std::make_unique<RawConnection>(server().port()));
    slow.back()->send(std::string(heads[i % 3]) + host + "Content-Length: 100000\r\n\r\nx");
  }
  auto began = std::chrono::steady_clock::now();
  auto res = get("/api/state");
  ASSERT_TRUE(res) << "the API did not answer while bodies trickled in";
  EXPECT_EQ(res->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
  for (auto& c : slow) {
    c->send("y");
    std::string answer = c->receive();  // to the close, which comes without the body
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 403")) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_NE(answer.find("no token"), std::string::npos) << answer;
  }
  EXPECT_NE(readFile(folder22() / "Noctavo.ini"), "") << "the refused PUT wrote nothing";
  auto page = client().Get("/");  // a request without a body still needs no token for the page
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(ServeTest, ATokenFileThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((scratch() / "token.fifo").c_str(), 0600), 0);
  fs::create_directories(scratch() / "token.folder");
  for (const fs::path& file : {scratch() / "token.fifo", fs::path("/dev/zero"), scratch() / "token.folder"}) {
    phonesim::serve::ServeOptions options = serveOptions();
    options.tokenFile = file;
    try {
      phonesim::serve::WebServer refused(options);
      ADD_FAILURE() << "a server started with the token in " << file;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "cannot keep the token in " + file.string() + ": it is not a regular file");
    }
  }
  EXPECT_EQ(fs::status(scratch() / "token.fifo").type(), fs::file_type::fifo) << "the pipe is left as it was";
}

// A wait of months sent to the served phone runs in slices: the API answers all the while (a
// key press lands in the middle of it), and a later command or a restart cuts it short, its
// request answered 409.
TEST_F(ServeTest, ALongWaitLeavesTheApiAnsweringAndACommandOrRestartEndsIt) {
  serve({"Buzzlet"});
  for (const std::string& ender : {std::string("command"), std::string("restart")}) {
    SCOPED_TRACE(ender);
    uint64_t began = state()["now"];
    std::optional<httplib::Result> waited;
    std::thread waiter([&] {
      httplib::Client slow("127.0.0.1", server().port());
      slow.set_default_headers({{"X-Phone-Token", server().token()}});
      slow.set_read_timeout(30);
      waited = slow.Post("/api/command", R"({"line": "wait 8000h"})", "application/json");
    });
    uint64_t seen = began;
    for (int i = 0; i < 50 && seen < began + 60000; i++) {  // the wait is under way
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      seen = state()["now"];
    }
    EXPECT_GT(seen, began + 60000) << "the wait did not go on";
    for (int i = 0; i < 5; i++) {
      auto start = std::chrono::steady_clock::now();
      auto res = get("/api/state");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "a state took long";
      auto pressed = post("/api/key", {{"key", "5"}});
      ASSERT_TRUE(pressed);
      EXPECT_EQ(pressed->status, 200);
    }
    if (ender == "command") {
      command("keylock on");
      EXPECT_EQ(state()["keyLocked"], true);
    } else {
      ASSERT_EQ(post("/api/restart", Json::object())->status, 200);
      ASSERT_EQ(post("/api/clock", {{"paused", true}})->status, 200);  // a fresh phone's clock runs
    }
    waiter.join();
    ASSERT_TRUE(waited && *waited) << "the waiting request got no answer";
    EXPECT_EQ((*waited)->status, 409);
    EXPECT_NE((*waited)->body.find("cut short by a " + std::string(ender == "command" ? "later command" : "restart")),
              std::string::npos)
        << (*waited)->body;
    uint64_t ended = state()["now"];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(state()["now"], ended) << "the wait went on after it was cut short (the clock is paused)";
    EXPECT_LT(ended, began + 8000ull * 3600 * 1000);
  }
}

TEST_F(ServeTest, ErrorsTheServerAnswersItselfAreJsonToo) {
  serve();
  const struct {
    const char* type;
    size_t size;
    const char* says;
  } cases[] = {
      {"application/x-www-form-urlencoded", 10000, "too large (at most 8192 bytes when form-encoded)"},
      {"application/x-www-form-urlencoded", (1u << 20) + 10, "too large (at most 8192 bytes when form-encoded)"},
      {"application/json", (1u << 20) + 10, "too large (at most 1048576 bytes)"},
      {"text/plain", (1u << 20) + 10, "too large (at most 1048576 bytes)"},
  };
  for (auto& c : cases) {
    auto res = client().Post("/api/command", "line=" + std::string(c.size, 'x'), c.type);
    ASSERT_TRUE(res) << c.type;
    EXPECT_EQ(res->status, 413) << c.type;
    Json answer = Json::parse(res->body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << c.type << ": " << res->body;
    EXPECT_NE(answer.value("error", "").find(c.says), std::string::npos) << res->body;
  }
  auto missing = client().Post("/api/nothing-here", "{}", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_TRUE(Json::parse(missing->body, nullptr, false).contains("error")) << missing->body;
}

}  // namespace
}  // namespace web_test

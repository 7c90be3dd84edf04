// The page's API on a served phone: keys and commands reach the phone, errors come back with
// run's messages, and the guards refuse what they should.
#include "serve_fixture.h"

#include <fstream>

namespace web_test {
namespace {

// Drives a served phone over HTTP and checks both the answers and the phone's state afterwards. A
// test calls serve() first, naming the applets to start, then acts through key(), step(),
// command() or a direct post, and asks state() again after an act because a JSON answer is only a
// snapshot. What was done can also be read back as scenario text from /api/scenario. The guard
// tests use a plain httplib client instead, so that a token, cookie, Host or Origin header is sent
// just as the case spells it out.
TEST_F(ServeTest, KeyPressReachesBuzzletWhichVibrates) {
  serve({"Buzzlet"});
  EXPECT_EQ(state()["vibrator"], 0);
  key("5");
  EXPECT_EQ(state()["vibrator"], 1);
  step(200);
  EXPECT_EQ(state()["vibrator"], 0);

  // A held key buzzes on the press, the long press and each repeat, all made on the clock.
  key("UP", "down");
  // The buzz of a single press was over after a step of 200, so a vibrator still on after 1000
  // shows that the repeats keep it going.
  step(1000);
  EXPECT_EQ(state()["vibrator"], 1);
  key("UP", "up");
  step(200);
  EXPECT_EQ(state()["vibrator"], 0);
}

TEST_F(ServeTest, CommandsChangeThePhonesState) {
  serve({"Buzzlet"});
  command("keylock on");
  EXPECT_EQ(state()["keyLocked"], true);
  command("keylock off");

  Json books = state()["sessions"][2]["books"];  // after standby's and the sessions manager's
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0]["name"], "Buzzlet");

  command("terminate Buzzlet");
  // Terminating the applet removes its session too: the list goes from three entries back to the
  // two the phone has by itself.
  Json after = state();
  EXPECT_EQ(after["modules"], Json::array());
  EXPECT_EQ(after["sessions"].size(), 2u);

  // One post carries two commands, split at the newline. The second start does not load another
  // copy but puts up a message box, and there is only one.
  command("start Orvane\nstart Orvane");
  ASSERT_EQ(state()["boxes"].size(), 1u);
  EXPECT_EQ(state()["boxes"][0]["text"], "Orvane\nis already running");
}

TEST_F(ServeTest, TheOnOffKeyIsShortOrLongByHowLongItIsHeld) {
  serve();
  key("POWER", "down");
  // Held for 100 and let go, the key counts as short, and the power menu is open after the
  // release.
  step(100);
  key("POWER", "up");
  EXPECT_EQ(state()["powerMenu"], true);
  key("BACK");
  EXPECT_EQ(state()["powerMenu"], false);

  key("POWER", "down");
  step(900);
  EXPECT_EQ(state()["power"], false);  // off at the long-press time, while still held
  key("POWER", "up");
  // The hold is recorded as a scenario command of its own. The newlines around it in the search
  // make it match a whole line, not part of another command.
  EXPECT_NE(get("/api/scenario")->body.find("\npower long\n"), std::string::npos);
}

TEST_F(ServeTest, ARestartGivesAFreshPhoneWithTheAppletsOfStart) {
  serve({"Buzzlet"});
  // Buzzlet is ended before the restart, so finding it again shows that the applets come from the
  // list given to serve(), not from what was last running.
  command("terminate Buzzlet");
  command("power long");
  ASSERT_EQ(state()["power"], false);
  ASSERT_EQ(post("/api/restart", Json::object())->status, 200);
  Json fresh = state();
  EXPECT_EQ(fresh["power"], true);
  EXPECT_EQ(fresh["modules"], Json::array({"Buzzlet"}));
  std::string scenario = get("/api/scenario")->body;
  EXPECT_EQ(scenario.find("power long"), std::string::npos) << "the recording starts with the new phone";
  EXPECT_NE(scenario.find("\nstart Buzzlet\n"), std::string::npos);
}

TEST_F(ServeTest, TheDisplayIsRecordedAsAGifUntilStopped) {
  serve();
  // A known action at the wrong moment is a conflict, 409; an action the API does not know is a
  // bad request, 400.
  EXPECT_EQ(post("/api/recording", {{"action", "stop"}})->status, 409) << "nothing to stop";
  EXPECT_EQ(post("/api/recording", {{"action", "pause"}})->status, 400);
  ASSERT_EQ(post("/api/recording", {{"action", "start"}})->status, 200);
  EXPECT_EQ(state()["recording"], true);
  // The sleeps put real time between the pictures. GIF delays count in hundredths of a second, so
  // 50 ms is five units.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  key("POWER");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  key("DOWN");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  key("BACK");
  auto gif = post("/api/recording", {{"action", "stop"}});
  ASSERT_EQ(gif->status, 200);
  EXPECT_EQ(gif->get_header_value("Content-Type"), "image/gif");
  EXPECT_TRUE(gif->body.starts_with("GIF89a"));
  // standby, the power menu, its second line chosen, standby again: four pictures
  size_t frames = 0;
  // These three bytes open a GIF graphic control extension, which goes before a frame, so counting
  // them counts the pictures. Moving on by one after a match keeps the search from finding the
  // same place again.
  for (size_t at = 0; (at = gif->body.find("\x21\xF9\x04", at)) != std::string::npos; at++) frames++;
  EXPECT_EQ(frames, 4u);
  EXPECT_EQ(state()["recording"], false);
}

// One recording at a time, owned by the page that started it: another page neither restarts
// nor stops it unasked, and the owner can tell who took it over.
TEST_F(ServeTest, ARecordingBelongsToThePageThatStartedIt) {
  serve();
  ASSERT_EQ(post("/api/recording", {{"action", "start"}, {"owner", "tab-a"}})->status, 200);
  EXPECT_EQ(state()["recordingOwner"], "tab-a");
  EXPECT_EQ(post("/api/recording", {{"action", "start"}, {"owner", "tab-b"}})->status, 409);
  // The refusal has to leave the recording running, which the state confirms below; only takeOver
  // lets another page stop it.
  auto refused = post("/api/recording", {{"action", "stop"}, {"owner", "tab-b"}});
  EXPECT_EQ(refused->status, 409);
  EXPECT_NE(refused->body.find("another page is recording"), std::string::npos) << refused->body;
  EXPECT_EQ(state()["recording"], true) << "still recording for tab-a";
  // The page that takes over receives the finished GIF itself, and the state then names it as the
  // one that ended the recording.
  auto taken = post("/api/recording", {{"action", "stop"}, {"owner", "tab-b"}, {"takeOver", true}});
  ASSERT_EQ(taken->status, 200);
  EXPECT_TRUE(taken->body.starts_with("GIF89a"));
  Json after = state();
  EXPECT_EQ(after["recording"], false);
  EXPECT_EQ(after["recordingEndedBy"], "tab-b");
  ASSERT_EQ(post("/api/recording", {{"action", "start"}, {"owner", "tab-a"}})->status, 200);
  EXPECT_EQ(post("/api/recording", {{"action", "stop"}, {"owner", "tab-a"}})->status, 200);
  EXPECT_EQ(state()["recordingEndedBy"], "tab-a");
}

// One request that must fail, with its status and the beginning of its error text. The text is
// compared as a prefix, so "command:2: " fixes only the line the error is reported for.
struct Refused {
  const char* path;
  const char* body;
  int status;
  const char* message;
};

TEST_F(ServeTest, BadRequestsAreAnsweredWithRunsMessages) {
  serve();
  uint64_t began = state()["now"];
  // The \n inside a raw string is JSON's own escape, so that entry sends two commands and the
  // second one fails. The limit of 8784 hours is 366 days of 24 hours.
  const Refused cases[] = {
      {"/api/command", R"({"line": "bogus 1"})", 400, "command:1: unknown command 'bogus'"},
      {"/api/command", R"({"line": "press NOSUCHKEY"})", 400, "command:1: unknown key 'NOSUCHKEY' (see: phonesim keys)"},
      {"/api/command", R"({"line": "wait 5s\nexpect vibrator on"})", 400, "command:2: "},
      {"/api/command", R"({"line": "about Nobody"})", 400, "command:1: no book named \"Nobody\""},
      {"/api/command", R"({"line": "phone chip=0x7100"})", 400, "command:1: 'phone' must come before the phone is used"},
      {"/api/command", R"({"line": "start /tmp/elsewhere.elf"})", 400, "command:1: 'start' takes an applet's name here"},
      {"/api/command", R"({"line": "copy /etc/passwd x.txt"})", 400, "command:1: 'copy' names a host file"},
      {"/api/command", R"({"line": "shot /tmp/x.png"})", 400, "command:1: 'shot' names a host file"},
      {"/api/command", R"({"line": "expect screen /tmp/x.png"})", 400, "command:1: 'expect' names a host file"},
      {"/api/command", R"({"line": "say \"unterminated"})", 400, "command:1: unterminated quote"},
      {"/api/command", R"({"line": "wait 99999999999h"})", 400, "command:1: a wait is at most 8784h (366 days), not '99999999999h'"},
      {"/api/command", R"({"line": "hold 5 2h"})", 400, "command:1: a key is held at most 1h, not '2h'"},
      {"/api/command", R"({"text": "keylock on"})", 400, "\"line\" is missing"},
      {"/api/command", "not json", 400, "the body is not a JSON object"},
      {"/api/key", R"({"key": "NOSUCHKEY"})", 400, "unknown key 'NOSUCHKEY'"},
      {"/api/key", R"({"key": "5", "action": "tap"})", 400, "key action is press, down or up"},
      {"/api/clock", R"({"speed": 0})", 400, "speed is above 0"},
      {"/api/clock", R"({"step": -5})", 400, "a step is 0 to"},
      {"/api/clock", R"({"paused": "yes"})", 400, "\"paused\" is true or false"},
  };
  for (const Refused& c : cases) {
    auto res = client().Post(c.path, c.body, "application/json");
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, c.status) << c.body;
    // With exceptions turned off, a body that is not JSON parses to a discarded value, which
    // contains nothing, so the assertion below fails and prints the body instead of throwing.
    Json answer = Json::parse(res->body, nullptr, false);
    ASSERT_TRUE(answer.contains("error")) << res->body;
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with(c.message)) << c.body << " -> " << answer["error"];
  }
  // Commands run one after another and are not rolled back: the 5 s wait adds 5000 ms before the
  // expectation on the next line fails. The exact sum also shows that no other refused request
  // moved the clock.
  EXPECT_EQ(state()["now"], began + 5000) << "the wait before the failed expectation stays done";
}

TEST_F(ServeTest, EveryApiRequestNeedsTheTokenAndTheRightHost) {
  serve();
  const std::string port = std::to_string(server().port());
  httplib::Client bare("127.0.0.1", server().port());
  struct Case {
    httplib::Headers headers;
    int status;
  };
  // The refused tokens are a wrong one of full length and the right one short of its last
  // character. The cookie's name includes the port, so the right token under another port's name
  // does not count. With a valid token, a foreign Host, a wrong port in Host or a foreign Origin
  // is still refused.
  const Case cases[] = {
      {{}, 403},
      {{{"X-Phone-Token", "0123456789abcdef0123456789abcdef"}}, 403},
      {{{"X-Phone-Token", server().token().substr(0, 31)}}, 403},
      {{{"Cookie", "phone_token_" + port + "=nope"}}, 403},
      {{{"Cookie", "phone_token_1=" + server().token()}}, 403},
      {{{"X-Phone-Token", server().token()}}, 200},
      {{{"Cookie", "other=1; phone_token_" + port + "=" + server().token()}}, 200},
      {{{"X-Phone-Token", server().token()}, {"Host", "localhost:" + port}}, 200},
      {{{"X-Phone-Token", server().token()}, {"Host", "attacker.example:" + port}}, 403},
      {{{"X-Phone-Token", server().token()}, {"Host", "127.0.0.1:1"}}, 403},
      {{{"X-Phone-Token", server().token()}, {"Origin", "http://attacker.example"}}, 403},
      {{{"X-Phone-Token", server().token()}, {"Origin", "http://127.0.0.1:" + port}}, 200},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    auto res = bare.Get("/api/state", cases[i].headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, cases[i].status) << "case " << i;
  }
  for (const char* path : {"/api/screen.png", "/api/files", "/api/files/Noctavo.ini", "/api/scenario", "/api/events"})
    EXPECT_EQ(bare.Get(path)->status, 403) << path;
  EXPECT_EQ(bare.Post("/api/command", R"({"line": "keylock on"})", "application/json")->status, 403);
  // The status alone would not prove that the command was held back, so the lock itself is
  // checked.
  EXPECT_EQ(state()["keyLocked"], false);
  EXPECT_EQ(bare.Get("/", {{"Host", "attacker.example:" + port}})->status, 403) << "no page for a foreign host";
}

TEST_F(ServeTest, ThePrintedAddressKeepsTheTokenInAStrictCookie) {
  serve();
  EXPECT_EQ(server().address(), "http://127.0.0.1:" + std::to_string(server().port()) + "/?token=" + server().token());
  EXPECT_EQ(server().token().size(), 32u);

  httplib::Client bare("127.0.0.1", server().port());
  // A wrong token must not earn a cookie, or the later API requests would carry it.
  auto wrong = bare.Get("/?token=0123");
  EXPECT_EQ(wrong->status, 403);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));

  auto right = bare.Get(("/?token=" + server().token()).c_str());
  // The redirect to "/" takes the token out of the address once the cookie holds it. The client
  // does not follow redirects unless told to, so the 303 itself can be examined.
  ASSERT_EQ(right->status, 303);
  EXPECT_EQ(right->get_header_value("Location"), "/");
  std::string cookie = right->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("=" + server().token()), std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  // The client keeps no cookies, so this request has no token: the page loads without one, while
  // the API asks for it.
  auto page = bare.Get("/");
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
}

TEST_F(ServeTest, StaticFilesStayInsideTheWebFolder) {
  serve();
  httplib::Client bare("127.0.0.1", server().port());
  // This succeeds without a token, so the refusals below are due to the path and not to a missing
  // token.
  EXPECT_EQ(bare.Get("/index.html")->status, 200);
  for (const char* path : {"/../CMakeLists.txt", "/%2e%2e/CMakeLists.txt", "/js/../../CMakeLists.txt",
                           "/.hidden", "/nosuchfile.js", "/js"}) {
    auto res = bare.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_GE(res->status, 400) << path;
    // The paths with ".." aim at the CMakeLists.txt above the web folder. Looking for a word such
    // a file contains catches a leak whatever the status says.
    EXPECT_EQ(res->body.find("cmake_minimum_required"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace web_test

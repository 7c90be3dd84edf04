// Scenarios played through the page's player: the same lines, checks and screen as `phonesim run`.
#include "serve_fixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "phonesim/run/runner.h"

namespace web_test {
namespace {

// Reads a scenario from the "scenarios" folder beside the example folder 22, in binary so that its
// bytes stay as they are. A file that cannot be opened gives an empty string and no error, so a
// caller has to check for that.
std::string exampleScenario(const char* name) {
  std::ifstream in(fs::path(EXAMPLE_FOLDER22).parent_path() / "scenarios" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lumora's tour with one expectation added that cannot hold: the player notes it and goes on,
// and ends with what a run of the same text ends with.
TEST_F(ServeTest, APlayedScenarioHasTheResultsOfARun) {
  serve();
  std::string text = exampleScenario("lumora.scn");
  ASSERT_FALSE(text.empty());
  // The leading newline keeps the added expectation on a line of its own even if the file ends
  // without one. The wait after it gives the player a line to run past the failure.
  text += "\nexpect torch 77\nwait 1s\n";

  auto loaded = post("/api/player", {{"action", "load"}, {"text", text}, {"name", "lumora.scn"}});
  ASSERT_EQ(loaded->status, 200) << loaded->body;
  Json player = Json::parse(loaded->body);
  ASSERT_GT(player["lines"].size(), 10u);
  EXPECT_EQ(player["next"], 0);
  Json one = Json::parse(post("/api/player", {{"action", "step"}})->body);
  EXPECT_EQ(one["next"], 1) << "one line at a time";
  EXPECT_NE(one["lines"][0]["status"], "pending");
  // 1000 is only an upper limit: the step ends when the lines run out, which "finished" confirms.
  Json done = Json::parse(post("/api/player", {{"action", "step"}, {"lines", 1000}})->body);
  EXPECT_EQ(done["finished"], true);
  EXPECT_TRUE(done["error"].is_null()) << done["error"];

  phonesim::RunOptions options;
  fs::path folder = scratch() / "run22";
  // The run gets its own copy of the files the served phone began with, so both start alike and
  // neither writes into the other's folder.
  fs::copy(EXAMPLE_FOLDER22, folder, fs::copy_options::recursive);
  options.folder22 = folder;
  options.applets = APPLET_DIR;
  phonesim::Runner runner(options);
  runner.prepare(phonesim::parseScenario(text, "lumora.scn"));
  runner.run();
  // Exactly one failure means the tour itself passed and only the added expectation did not hold.
  ASSERT_EQ(runner.failures().size(), 1u);

  std::vector<std::string> failed;
  // Only "failed" lines are gathered, in the order of the text. A line that stops the player has
  // the status "error" and would not be counted here.
  for (auto& line : done["lines"])
    if (line["status"] == "failed") failed.push_back(line["message"]);
  EXPECT_EQ(failed, runner.failures()) << "the same expectation fails with the same message";
  EXPECT_GT(done["held"].get<int>(), 5);
  runner.phone().refresh();
  auto png = runner.phone().png();
  EXPECT_EQ(get("/api/screen.png")->body, std::string(png.begin(), png.end())) << "the same screen at the end";
}

TEST_F(ServeTest, ThePlayerStopsAtALineThatFailsAndRefusesBadText) {
  serve();
  auto bad = post("/api/player", {{"action", "load"}, {"text", "press 5\nfrobnicate\n"}});
  EXPECT_EQ(bad->status, 400);
  EXPECT_NE(bad->body.find("pasted.scn:2"), std::string::npos) << bad->body;
  // An unknown applet does not stop the text from loading; it shows up only when the line runs.
  ASSERT_EQ(post("/api/player", {{"action", "load"}, {"text", "start Nothing\npress 5\n"}})->status, 200);
  Json after = Json::parse(post("/api/player", {{"action", "step"}, {"lines", 5}})->body);
  EXPECT_EQ(after["finished"], true);
  EXPECT_EQ(after["lines"][0]["status"], "error");
  EXPECT_EQ(after["lines"][1]["status"], "pending") << "nothing runs after a line that fails";
  EXPECT_FALSE(after["error"].is_null());
  EXPECT_EQ(post("/api/player", {{"action", "load"}, {"text", "shot a.png\n"}})->status, 200);
  Json refused = Json::parse(post("/api/player", {{"action", "step"}})->body);
  EXPECT_EQ(refused["lines"][0]["status"], "error") << "a line reaching outside folder 22 is refused as in the API";
}

// A long wait in a played scenario goes on in slices, as one sent as a command does: the server
// answers meanwhile, a later step finds it still running, and a command cuts it short.
TEST_F(ServeTest, APlayedLongWaitLeavesTheServerAnsweringAndACommandEndsIt) {
  serve({"Buzzlet"});
  ASSERT_EQ(post("/api/player", {{"action", "load"}, {"text", "wait 8000h\npress 5\n"}})->status, 200);
  // The fixture has paused the clock, so time that passes from here on comes from the played wait.
  uint64_t began = state()["now"];
  auto start = std::chrono::steady_clock::now();
  Json stepped = Json::parse(post("/api/player", {{"action", "step"}, {"lines", 1000}})->body);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "the step waited for the wait";
  EXPECT_EQ(stepped["lines"][0]["status"], "running");
  EXPECT_EQ(stepped["finished"], false);
  uint64_t seen = began;
  // Up to 50 polls 20 ms apart give the wait at least a second of real time to pass 60000 ms of
  // phone time. The whole wait is 28,800,000,000 ms, so it is still far from its end then.
  for (int i = 0; i < 50 && seen < began + 60000; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = state()["now"];
  }
  EXPECT_GT(seen, began + 60000) << "the wait did not go on between requests";
  // A step while the wait runs must not go on to "press 5", so the second line stays pending.
  EXPECT_EQ(Json::parse(post("/api/player", {{"action", "step"}})->body)["lines"][1]["status"], "pending");
  command("keylock on");
  // The command came from outside the player; this step is where the test reads how the wait
  // ended.
  Json ended = Json::parse(post("/api/player", {{"action", "step"}})->body);
  EXPECT_EQ(ended["lines"][0]["status"], "error");
  EXPECT_NE(ended["lines"][0]["message"].get<std::string>().find("cut short"), std::string::npos);
  EXPECT_EQ(ended["finished"], true);
}

}  // namespace
}  // namespace web_test

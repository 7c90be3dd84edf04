// The phone picker's API: a named profile restarts the phone as that phone, the page's hello
// says which, and the recorded scenario names it so that a replay runs on the same phone.
#include "phonesim/run/runner.h"
#include "phonesim/scenario/scenario.h"
#include "serve_fixture.h"

namespace web_test {
namespace {

TEST_F(ServeTest, APhoneProfileRestartsThePhoneAsThatPhoneAndTheRecordingNamesIt) {
  serve();
  auto hello = [&] {
    auto seen = readEvents([](auto& events) { return !events.empty(); });
    return seen.empty() ? Json() : seen[0].data;
  };
  Json before = hello();
  EXPECT_EQ(before["profile"], "standard");
  EXPECT_EQ(before["width"], 240);
  ASSERT_GE(before["profiles"].size(), 4u);

  auto res = post("/api/profile", {{"profile", "compact"}});
  ASSERT_EQ(res->status, 200) << res->body;
  Json after = hello();
  EXPECT_EQ(after["profile"], "compact");
  EXPECT_EQ(after["width"], 176);
  EXPECT_EQ(after["height"], 220);
  key("5");
  std::string scenario = get("/api/scenario")->body;
  ASSERT_TRUE(scenario.starts_with("phone profile=compact\n")) << scenario;

  // The recording replays on a 176x220 phone.
  phonesim::RunOptions run;
  run.folder22 = scratch() / "replay";
  run.applets = APPLET_DIR;
  fs::create_directories(run.folder22);
  phonesim::Runner replay(run);
  replay.prepare(phonesim::parseScenario(scenario, "recorded.scn"));
  replay.run();
  EXPECT_EQ(replay.phone().frame().width, 176);
  EXPECT_EQ(replay.phone().frame().height, 220);

  // A name that is no profile is refused with the list, and the phone stays as it was.
  res = post("/api/profile", {{"profile", "brick"}});
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find("no phone profile 'brick' (the profiles are: standard, compact"), std::string::npos) << res->body;
  EXPECT_EQ(post("/api/profile", {{"name", "compact"}})->status, 400);
  EXPECT_EQ(hello()["profile"], "compact");
}

}  // namespace
}  // namespace web_test

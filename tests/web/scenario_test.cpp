// What a person did in the page comes back as a scenario that replays to the same phone.
#include "serve_fixture.h"

#include <fstream>

#include "phonesim/run/runner.h"
#include "phonesim/serve/recorder.h"

namespace web_test {
namespace {

using phonesim::parseScenario;

// Puts a phone's level changes, in timeline order, into the JSON form of the "levels" event, so
// that a replay and the served phone can be compared with a plain ==.
Json levelsOf(core::PhoneCore& phone) {
  Json changes = Json::array();
  for (auto& c : phone.levelTimeline().changes())
    changes.push_back({{"t", c.t}, {"device", fw::deviceName(c.device)}, {"level", c.level}});
  return changes;
}

TEST_F(ServeTest, TheRecordedScenarioReplaysToTheSameScreen) {
  // The fixture pauses the clock, so the steps and waits below fix the times in the recording,
  // whatever the speed of the machine.
  serve({"Buzzlet"});
  command("start Orvane\nstart Orvane");           // a box that closes on its own
  key("5");
  step(40);
  key("POWER", "down");                            // the power menu, on the display
  step(100);
  key("POWER", "up");
  key("DOWN", "down");                             // held alone: one hold line
  step(1000);
  key("DOWN", "up");
  // Key 3 is pressed while 2 is down, so one hold line could not tell the order. The recording
  // must give the separate events of key 2, from its short press to its long release.
  key("2", "down");                                // held while another key is pressed
  step(300);
  key("3");
  step(700);
  key("2", "up");
  // The content has a line END, the same word that closes a file block in a scenario, and a
  // backslash sequence written out as text. Both must come back byte for byte, which the file
  // comparison at the end checks.
  ASSERT_EQ(client().Put("/api/files/notes.txt", "line one\nEND\n\\x00 tail", "text/plain")->status, 200);
  command("keylock on");
  command("wait 250ms");
  key("UP", "down");                               // still down when the scenario is taken
  step(1200);

  std::string text = get("/api/scenario")->body;
  EXPECT_NE(text.find("\nhold DOWN 1000ms\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nkeyevent 2 short\n"), std::string::npos);
  EXPECT_NE(text.find("\nkeyevent 2 long-release\n"), std::string::npos);
  EXPECT_NE(text.find("\nkeyevent UP repeat\n"), std::string::npos);
  EXPECT_NE(text.find("\nfile Noctavo.ini <<END\n"), std::string::npos) << "folder 22 as it began";

  // State, picture and levels are taken with the clock still paused, so they belong to the moment
  // at which the recorded text ends.
  Json live = state();
  std::string livePng = get("/api/screen.png")->body;
  // Reading stops at the fourth event of a fresh stream, which has to be "levels" with the changes
  // so far.
  auto welcome = readEvents([](auto& seen) { return seen.size() >= 4; });
  ASSERT_EQ(welcome.size(), 4u);
  ASSERT_EQ(welcome[3].name, "levels");

  fs::path replayFolder = scratch() / "replay22";
  // The replay starts from an empty folder, so each file compared below must have come from the
  // scenario text.
  fs::create_directories(replayFolder);
  phonesim::RunOptions options;
  options.folder22 = replayFolder;
  options.applets = APPLET_DIR;
  phonesim::Runner runner(options);
  runner.prepare(parseScenario(text, "session.scn"));
  runner.run();
  ASSERT_TRUE(runner.failures().empty()) << runner.failures().front();

  core::PhoneCore& replay = runner.phone();
  EXPECT_EQ(replay.now(), live["now"].get<uint64_t>());
  EXPECT_EQ(levelsOf(replay), welcome[3].data["changes"]);
  EXPECT_EQ(replay.snapshot().keyLocked, true);
  EXPECT_EQ(replay.snapshot().powerMenuOpen, live["powerMenu"].get<bool>());
  replay.refresh();  // the screen up to date, as a screenshot takes it
  auto png = replay.png();
  EXPECT_EQ(std::string(png.begin(), png.end()), livePng) << "the same picture";
  // One file uploaded in the session, one there from the start, and a picture in a subfolder,
  // whose bytes are not text.
  for (const char* name : {"notes.txt", "Noctavo.ini", "grinzap/cell3.png"}) {
    std::ifstream a(folder22() / name, std::ios::binary), b(replayFolder / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {})) << name;
  }
}

TEST_F(ServeTest, TheRecordingKeepsEachFilesLatestContentOnceAndReplaysToTheLastOne) {
  serve();
  std::string block(100000, 'a');
  for (int i = 0; i < 40; i++) {
    // The number and the letter make each upload different. The last has i = 39, and 39 % 26 = 13
    // gives 'N', so its body starts with "39N".
    block[0] = char('A' + i % 26);
    std::string body = std::to_string(i) + block;
    ASSERT_EQ(client().Put("/api/files/big.txt", body, "text/plain")->status, 200);
    step(100);
  }
  std::string text = get("/api/scenario")->body;
  EXPECT_LT(text.size(), 2 * phonesim::serve::Recorder::kSupersededBytes + 200000)
      << "4 MB were uploaded, the latest 100 kB and 1 MiB of earlier ones are kept";
  // 100001 bytes is an upload with a one-digit number, 1 + 100000. Those are the earliest, whose
  // content has been dropped and leaves only this note.
  EXPECT_NE(text.find("# big.txt was written here (100001 bytes); a later write replaced it"), std::string::npos);
  EXPECT_NE(text.find("\nfile big.txt <<END\n39N"), std::string::npos) << "the latest content";

  phonesim::RunOptions options;
  options.folder22 = scratch() / "replay";
  options.applets = APPLET_DIR;
  phonesim::Runner replay(options);
  replay.prepare(parseScenario(text, "session.scn"));
  replay.run();
  EXPECT_TRUE(replay.failures().empty());
  std::ifstream in(scratch() / "replay" / "big.txt", std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  std::string replayed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(replayed, "39N" + block.substr(1));
}

}  // namespace
}  // namespace web_test

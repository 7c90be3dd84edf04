// The timeline: a moment of the past is the phone that ran straight to it, and the page's moves
// (seek, step back a frame, live, a fork by an input) over the API.
#include "serve_fixture.h"

#include <deque>
#include <fstream>
#include <map>

#include "phonesim/serve/timeline.h"

namespace web_test {
namespace {

using phonesim::serve::EventHub;
using phonesim::serve::PhoneSession;
using phonesim::serve::Timeline;

// What a person did, at virtual times: lines, keys (a hold alone, one held while another key is
// pressed), a file uploaded and a line that takes time itself.
struct Input {
  uint64_t t;
  std::function<void(PhoneSession&)> act;
};
const std::vector<Input>& script() {
  static const std::vector<Input> inputs = {
      {0, [](PhoneSession& s) { s.command("start Buzzlet\nstart Orvane\nstart Orvane").get(); }},
      {500, [](PhoneSession& s) { s.key("5", "press"); }},
      {800, [](PhoneSession& s) { s.key("POWER", "down"); }},
      {900, [](PhoneSession& s) { s.key("POWER", "up"); }},
      {1500, [](PhoneSession& s) { s.key("DOWN", "down"); }},
      {2500, [](PhoneSession& s) { s.key("DOWN", "up"); }},
      {3000, [](PhoneSession& s) { s.key("2", "down"); }},
      {3300, [](PhoneSession& s) { s.key("3", "press"); }},
      {4000, [](PhoneSession& s) { s.key("2", "up"); }},
      {4200, [](PhoneSession& s) { s.writeFile("notes.txt", "written at 4.2 s\n"); }},
      {4500, [](PhoneSession& s) { s.command("keylock on").get(); }},
      {5000, [](PhoneSession& s) { s.command("hold 3 1s").get(); }},
  };
  return inputs;
}

// Runs the script on a session up to virtual time `until`, every input at or before it; with a
// timeline, it looks at the phone after each, as serve's loop does after each publish.
void driveTo(PhoneSession& session, uint64_t until, Timeline* timeline = nullptr) {
  for (auto& input : script()) {
    if (input.t > until) break;
    session.step(input.t - session.phone().now());
    input.act(session);
    if (timeline) timeline->noteFrame(session);
  }
  session.step(until - session.phone().now());
  if (timeline) timeline->noteFrame(session);
}

class TimelineTest : public ServeTest {
 protected:
  // A session on its own copy of the example folder 22, its trace kept in traces_.
  std::unique_ptr<PhoneSession> session(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy(EXAMPLE_FOLDER22, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    phonesim::RunOptions options;
    options.folder22 = folder;
    options.applets = APPLET_DIR;
    options.phoneCreated = [traces = traces_](core::PhoneCore& phone) {
      auto& lines = (*traces)[&phone];
      lines.clear();
      phone.subscribeLines(fw::kAllTraceKinds, [&lines](const fw::TraceLine& line) { lines.emplace_back(line.text); });
    };
    auto made = std::make_unique<PhoneSession>(options, 1.0);
    made->setPaused(true);
    return made;
  }
  const std::vector<std::string>& trace(PhoneSession& s) { return (*traces_)[&s.phone()]; }

  std::shared_ptr<std::map<core::PhoneCore*, std::vector<std::string>>> traces_ =
      std::make_shared<std::map<core::PhoneCore*, std::vector<std::string>>>();
};

std::string fileIn(const fs::path& folder, const std::string& name) {
  std::ifstream in(folder / name, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(none)";
}

Json levels(PhoneSession& s) {
  Json changes = Json::array();
  for (auto& c : s.phone().levelTimeline().changes())
    changes.push_back({{"t", c.t}, {"device", fw::deviceName(c.device)}, {"level", c.level}});
  return changes;
}

TEST_F(TimelineTest, AMomentRewoundToIsThePhoneThatRanStraightToIt) {
  std::unique_ptr<PhoneSession> shown = session(folder22());
  driveTo(*shown, 6500);
  Timeline timeline;
  // Inside the key held alone (DOWN: its long press at 2300, a repeat at 2450) and inside the
  // one held while another key was pressed (2: 3000 to 4000), then back and forth. A moment inside
  // the hold line run as a command is where that line ends; a moment holds what happened at it.
  const std::vector<std::pair<uint64_t, uint64_t>> moments = {{850, 850},   {2000, 2000}, {2460, 2460},
                                                              {3500, 3500}, {3960, 3960}, {4300, 4300},
                                                              {4500, 4500}, {5500, 6000}, {6400, 6400}, {1200, 1200}};
  int n = 0;
  for (auto [t, lands] : moments) {
    SCOPED_TRACE("t = " + std::to_string(t));
    timeline.seek(shown, t);
    ASSERT_TRUE(timeline.past());
    EXPECT_EQ(timeline.json(*shown)["at"], lands);

    auto straight = session(scratch() / ("straight" + std::to_string(n++)));
    driveTo(*straight, lands);
    EventHub nobody;
    straight->publish(nobody);  // as the timeline's phone, brought up to date for the page
    EXPECT_EQ(shown->phone().shown().argb, straight->phone().shown().argb) << "the same frame";
    EXPECT_EQ(shown->state(), straight->state()) << "the same boxes, levels and state";
    EXPECT_EQ(levels(*shown), levels(*straight));
    EXPECT_FALSE(trace(*shown).empty());
    EXPECT_EQ(trace(*shown), trace(*straight)) << "the same trace";
    EXPECT_EQ(fileIn(shown->phone().folder22(), "notes.txt"), fileIn(straight->phone().folder22(), "notes.txt"));
  }
  EXPECT_EQ(fileIn(folder22(), "notes.txt"), "written at 4.2 s\n") << "the live phone's folder 22 is untouched";
  timeline.goLive(shown);
  EXPECT_FALSE(timeline.past());
  EXPECT_EQ(shown->phone().now(), 6500u) << "the live phone stood still while set aside";
}

// With keyframes, a moment is replayed from the newest one before it, and is still the phone that
// ran straight there; a keyframe's phone has no trace from before it, so the trace it made is
// what the straight phone's ends with. The budget keeps the keyframes it can hold.
TEST_F(TimelineTest, AMomentReplayedFromAKeyframeIsThePhoneThatRanStraightToIt) {
  std::unique_ptr<PhoneSession> shown = session(folder22());
  Timeline timeline({1000, std::chrono::milliseconds(0), size_t(64) << 20});
  driveTo(*shown, 6500, &timeline);
  ASSERT_GE(timeline.json(*shown)["keyframes"].get<int>(), 3);
  int n = 0;
  for (uint64_t t : {2460, 4300, 4500, 6400, 1200}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    timeline.seek(shown, t);
    ASSERT_TRUE(timeline.past());
    auto straight = session(scratch() / ("keyed" + std::to_string(n++)));
    driveTo(*straight, t);
    EventHub nobody;
    straight->publish(nobody);
    EXPECT_EQ(shown->phone().shown().argb, straight->phone().shown().argb) << "the same frame";
    EXPECT_EQ(shown->state(), straight->state());
    EXPECT_EQ(levels(*shown), levels(*straight));
    EXPECT_EQ(fileIn(shown->phone().folder22(), "notes.txt"), fileIn(straight->phone().folder22(), "notes.txt"));
    const auto &made = trace(*shown), &all = trace(*straight);
    ASSERT_LE(made.size(), all.size());
    EXPECT_TRUE(std::equal(made.rbegin(), made.rend(), all.rbegin())) << "the straight phone's trace ends with it";
    timeline.goLive(shown);
  }
  Timeline small({1000, std::chrono::milliseconds(0), 1});
  std::unique_ptr<PhoneSession> other = session(scratch() / "small");
  driveTo(*other, 6500, &small);
  EXPECT_LE(small.json(*other)["keyframes"].get<int>(), 1) << "a budget of a byte holds at most the newest";
}

TEST_F(TimelineTest, AForkDropsWhatCameAfterFilesAndRecordingIncluded) {
  std::unique_ptr<PhoneSession> shown = session(folder22());
  driveTo(*shown, 6000);
  std::string whole = shown->scenario();
  Timeline timeline;
  timeline.seek(shown, 3500);
  timeline.fork(shown);
  EXPECT_FALSE(timeline.past());
  EXPECT_EQ(shown->phone().folder22(), folder22()) << "the forked phone runs on folder 22 itself";
  EXPECT_EQ(fileIn(folder22(), "notes.txt"), "(none)") << "written after the fork's moment";
  std::string forked = shown->scenario();
  EXPECT_EQ(forked.find("keylock on"), std::string::npos) << forked;
  EXPECT_EQ(whole.substr(0, whole.find("press 3")), forked.substr(0, forked.find("press 3")))
      << "the same session up to the fork";
  shown->key("5", "press");
  EXPECT_NE(shown->scenario().rfind("press 5\n"), std::string::npos) << "the history goes on from there";
}

// Over the API: the page's slider, its step back a frame and its way back to live.
class TimelineApiTest : public ServeTest {
 protected:
  Json timeline(const Json& body) {
    auto res = post("/api/timeline", body);
    EXPECT_EQ(res->status, 200) << res->body;
    return Json::parse(res->body);
  }
  int refused(const Json& body) { return post("/api/timeline", body)->status; }
  // The display as a short digest: a failure then says which frame, not its bytes.
  size_t screen() { return std::hash<std::string>{}(get("/api/screen.png")->body); }
};

TEST_F(TimelineApiTest, StepsBackFrameByFrameThenGoesLiveOrForksOnAKey) {
  serve();
  // Each change of the display, and how it looked: the screensaver, standby again, the missed
  // clock set, the key lock.
  std::vector<std::pair<uint64_t, size_t>> frames;
  auto look = [&] { frames.emplace_back(state()["now"].get<uint64_t>(), screen()); };
  step(300);
  look();
  for (const char* line : {"screensaver", "standby", "clock 2026-12-20 09:05:09", "keylock on"}) {
    command(line);
    step(200);
    look();
  }
  uint64_t live = state()["now"];
  for (size_t i = 1; i < frames.size(); i++) ASSERT_NE(frames[i].second, frames[i - 1].second) << "frame " << i;

  Json at;
  for (size_t i = frames.size() - 1; i-- > 0;) {
    at = timeline({{"action", "back"}});
    EXPECT_EQ(at["mode"], "past");
    EXPECT_LE(at["at"].get<uint64_t>(), frames[i + 1].first);
    EXPECT_EQ(screen(), frames[i].second) << "frame " << i << " " << at.dump();
  }
  EXPECT_EQ(state()["now"], at["at"]) << "the state is the moment's";

  at = timeline({{"action", "live"}});
  EXPECT_EQ(at["mode"], "live");
  EXPECT_EQ(at["at"], live);
  EXPECT_EQ(screen(), frames.back().second);

  // A moment holds what happened at it: the line after the screensaver came at the time of its look.
  uint64_t moment = frames[1].first - 1;
  at = timeline({{"action", "seek"}, {"t", moment}});
  EXPECT_EQ(at["live"], live);
  EXPECT_EQ(screen(), frames[1].second);
  key("5");  // a key in the past forks the history there
  Json now = Json::parse(get("/api/timeline")->body);
  EXPECT_EQ(now["mode"], "live");
  EXPECT_EQ(now["at"], moment);
  std::string scenario = get("/api/scenario")->body;
  EXPECT_EQ(scenario.find("clock 2026"), std::string::npos) << "what came after is dropped:\n" << scenario;
  EXPECT_NE(scenario.find("press 5"), std::string::npos);
}

TEST_F(TimelineApiTest, MovesOutsideTheTimelineAreRefusedAndLeaveThePhoneAsItWas) {
  serve();
  step(Timeline::kWindowMs + 1000);
  EXPECT_EQ(timeline({{"action", "seek"}, {"t", 1 << 30}})["mode"], "live") << "past the live time is live";
  EXPECT_EQ(refused({{"action", "back"}}), 409) << "no frame changed within the window";
  const std::vector<std::pair<Json, int>> bad = {
      {{{"action", "seek"}, {"t", 500}}, 400},   // before the window
      {{{"action", "seek"}, {"t", -5}}, 400},
      {{{"action", "seek"}}, 400},
      {{{"action", "forward"}}, 400},
  };
  for (auto& [body, status] : bad) EXPECT_EQ(refused(body), status) << body.dump();
  Json at = Json::parse(get("/api/timeline")->body);
  EXPECT_EQ(at["mode"], "live");
  EXPECT_EQ(at["earliest"], state()["now"].get<uint64_t>() - Timeline::kWindowMs);
  EXPECT_EQ(at["windowMs"], Timeline::kWindowMs);

  auto welcome = readEvents([](auto& seen) { return !seen.empty(); });
  ASSERT_EQ(welcome.at(0).name, "hello");
  EXPECT_EQ(welcome[0].data["timeline"], at) << "a stream starts with the timeline's state";
}

}  // namespace
}  // namespace web_test

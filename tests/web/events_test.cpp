// The event stream: what a new page gets first, then only what changed.
#include "serve_fixture.h"

#include <fstream>

#include "firmware/display/display.h"

namespace web_test {
namespace {

// Reads the page's event stream and checks its opening events, then what follows from acts on the
// phone. readEvents() hands the events seen so far to a predicate and stops once that returns
// true; two tests also act from inside the predicate, so that the stream is already open when the
// change happens. A new stream opens with hello, frame, state and levels, which is why those tests
// wait for four events. unbase64() turns a frame's text back into bytes to compare with the
// screenshot, skipping characters outside the alphabet, such as the padding.
std::vector<uint8_t> unbase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // strchr also finds the closing zero of the digits, so a zero character is kept out; it would
    // otherwise count as digit 64.
    const char* at = c ? std::strchr(digits, c) : nullptr;
    if (!at) continue;
    bits = bits << 6 | uint32_t(at - digits);
    // Six bits come in per digit and eight go out per byte. After two digits count is 12, so the
    // byte is taken above the lowest 4 bits and those 4 stay for the next. Older bits are left in
    // place, as the cast to uint8_t drops them.
    if ((count += 6) >= 8) out.push_back(uint8_t(bits >> (count -= 8)));
  }
  return out;
}

TEST_F(ServeTest, ANewStreamStartsWithTheWholePicture) {
  serve({"Buzzlet"});
  auto seen = readEvents([](auto& s) { return s.size() >= 4; });
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].name, "hello");
  EXPECT_EQ(seen[0].data["width"], 240);
  EXPECT_EQ(seen[0].data["height"], 320);
  // The page's applet list is the build's catalogue, each applet with what it is and how to use it.
  std::ifstream file(fs::path(APPLET_DIR) / "applets.json");
  const Json catalogue = Json::parse(file);
  // Only these three fields are copied, and the lists are compared whole, so an additional field
  // in the hello event would fail the test.
  Json listed = Json::array();
  for (auto& entry : catalogue["applets"])
    listed.push_back({{"name", entry["name"]}, {"about", entry["about"]}, {"howto", entry["howto"]}});
  EXPECT_EQ(seen[0].data["applets"], listed);
  EXPECT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[1]["name"], "Grinzap");
  EXPECT_TRUE(listed[1]["howto"].get<std::string>().find("press *") != std::string::npos);
  ASSERT_EQ(seen[1].name, "frame");
  EXPECT_EQ(seen[1].data["width"], 240);
  EXPECT_EQ(seen[1].data["height"], 320);
  auto rgb = unbase64(seen[1].data["rgb"]);
  auto png = get("/api/screen.png")->body;
  auto picture = fw::display::decodeImage({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
  ASSERT_TRUE(picture);
  ASSERT_EQ(rgb.size(), picture->pixels.size() * 3);
  for (size_t i = 0; i < picture->pixels.size(); i++) {
    uint32_t fromFrame = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    // An assertion that stops at the first wrong pixel; otherwise a broken picture could report
    // 76,800 failures.
    ASSERT_EQ(fromFrame, picture->pixels[i]) << "pixel " << i << ": the frame is the screenshot";
  }
  EXPECT_EQ(seen[2].name, "state");
  EXPECT_EQ(seen[2].data["modules"], Json::array({"Buzzlet"}));
  EXPECT_EQ(seen[3].name, "levels");
}

TEST_F(ServeTest, FramesGoOutOnlyWhenTheDisplayChanged) {
  serve({"Buzzlet"});
  // The predicate is called repeatedly, and the flag makes the keys go out just once. It also
  // keeps the opening frame from ending the read.
  bool acted = false;
  auto seen = readEvents([&](auto& s) {
    if (s.size() == 4 && !acted) {
      acted = true;
      key("5");          // buzzes: the levels change, the display does not
      step(300);
      key("POWER");      // opens the power menu: a new picture
    }
    return acted && s.back().name == "frame";
  });
  ASSERT_GT(seen.size(), 4u);
  ASSERT_EQ(seen.back().name, "frame");
  size_t frames = 0, buzzes = 0;
  bool keyTraced = false;
  // Starts behind the four opening events, whose own frame would spoil the count.
  for (size_t i = 4; i < seen.size(); i++) {
    frames += seen[i].name == "frame";
    if (seen[i].name == "levels")
      for (auto& change : seen[i].data["changes"]) buzzes += change["device"] == "vibrator" && change["level"] == 1;
    if (seen[i].name == "trace")
      for (auto& record : seen[i].data["records"]) keyTraced |= record["kind"] == "key" && record["code"] == 15;
  }
  EXPECT_EQ(frames, 1u) << "the one frame of the power menu";
  EXPECT_GE(buzzes, 1u);
  EXPECT_TRUE(keyTraced);
  EXPECT_GT(seen.back().data["seq"].get<int>(), 0);
}

// Events that tell the page of what it would otherwise miss: a fault, a file the phone wrote.
TEST_F(ServeTest, FaultsAndFilesThePhoneWroteComeAsTheirOwnEvents) {
  serve();
  bool acted = false;
  auto seen = readEvents([&](auto& s) {
    if (s.size() == 4 && !acted) {
      acted = true;
      post("/api/command", {{"line", "start FaultProbe"}});
      command("start Grinzap");
      key("BACK");  // Grinzap leaves, writing its score into hscores.txt
    }
    bool fault = false, files = false;
    // The whole list is searched again on a call, so the two events may come in either order. A
    // files event counts only when it mentions the score file, since another file may be reported
    // first.
    for (auto& e : s) fault |= e.name == "fault", files |= e.name == "files" && e.data.dump().find("hscores") != std::string::npos;
    return fault && files;
  });
  const Json* fault = nullptr;
  const Json* files = nullptr;
  for (auto& e : seen) {
    if (e.name == "fault") fault = &e.data;
    if (e.name == "files") files = &e.data;
  }
  ASSERT_TRUE(fault) << "no fault event";
  EXPECT_EQ((*fault)["module"], "FaultProbe");
  // rfind with position 0 can match only at the beginning, so this tests that the symbol starts
  // with "main".
  EXPECT_EQ((*fault)["symbol"].get<std::string>().rfind("main", 0), 0u) << *fault;
  ASSERT_TRUE(files) << "no files event";
  bool listed = false;
  for (auto& f : *files) listed |= f["name"] == "hscores.txt" && f["size"] == 8;
  EXPECT_TRUE(listed) << *files;
}

// A page opened after a fault still hears of it: the stream's hello carries the latest faults.
TEST_F(ServeTest, AStreamOpenedLaterGetsTheFaultsFromBefore) {
  serve();
  // The fault happens before any stream is opened, so the page can learn of it only from hello.
  ASSERT_EQ(post("/api/command", {{"line", "start FaultProbe"}})->status, 200);
  auto seen = readEvents([](auto& s) { return s.size() >= 1; });
  ASSERT_FALSE(seen.empty());
  ASSERT_EQ(seen[0].name, "hello");
  const Json& faults = seen[0].data["faults"];
  ASSERT_EQ(faults.size(), 1u) << seen[0].data;
  EXPECT_EQ(faults[0]["module"], "FaultProbe");
  EXPECT_EQ(faults[0]["kind"], "fault");
}

}  // namespace
}  // namespace web_test

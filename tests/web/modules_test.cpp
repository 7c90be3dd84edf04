// The module monitor on a served phone: live figures per module, and a Stop that unloads an
// applet without a book, reports what it left behind and is recorded for the scenario.
#include "serve_fixture.h"

namespace web_test {
namespace {

Json moduleNamed(const Json& modules, const std::string& name) {
  for (auto& m : modules)
    if (m["name"] == name) return m;
  return nullptr;
}

TEST_F(ServeTest, ModulesShowTheirFiguresLiveAndStopUnloadsByForce) {
  serve({"Buzzlet", "Lumora"});
  key("5");  // a press and a release: two buzzes
  Json buzzlet = moduleNamed(Json::parse(get("/api/modules")->body), "Buzzlet");
  ASSERT_TRUE(buzzlet.is_object());
  EXPECT_EQ(buzzlet["hooks"], 1);
  EXPECT_EQ(buzzlet["books"], 1);
  EXPECT_EQ(buzzlet["timers_pending"], 1);  // the buzz's end
  EXPECT_GT(buzzlet["instructions"].get<uint64_t>(), 0u);
  Json calls = buzzlet["calls"];
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](auto& c) { return c["name"] == "Vibrate" && c["count"] == 2; }))
      << calls.dump();
  key("6");
  EXPECT_GT(moduleNamed(Json::parse(get("/api/modules")->body), "Buzzlet")["services_called"],
            buzzlet["services_called"]);

  Json lumora = moduleNamed(Json::parse(get("/api/modules")->body), "Lumora");
  ASSERT_TRUE(lumora.is_object());
  auto stopped = post("/api/modules/stop", {{"id", lumora["id"]}});
  ASSERT_EQ(stopped->status, 200) << stopped->body;
  Json answer = Json::parse(stopped->body);
  EXPECT_EQ(answer["module"], "Lumora");
  EXPECT_FALSE(answer["leaks"].empty()) << answer.dump();  // its hooks, at least
  EXPECT_TRUE(moduleNamed(Json::parse(get("/api/modules")->body), "Lumora").is_null());
  EXPECT_NE(get("/api/scenario")->body.find("\nstop Lumora\n"), std::string::npos);

  EXPECT_EQ(post("/api/modules/stop", {{"id", lumora["id"]}})->status, 404);
  EXPECT_EQ(post("/api/modules/stop", {{"id", "Lumora"}})->status, 400);
}

}  // namespace
}  // namespace web_test

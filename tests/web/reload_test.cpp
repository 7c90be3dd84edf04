// Hot reload: serve watches its applets folder. A rebuilt image reaches the page's catalogue and
// replaces the module running from it; a truncated one is refused and the module goes on.
#include <fstream>

#include "serve_fixture.h"

namespace web_test {
namespace {

class ReloadTest : public ServeTest {
 protected:
  ReloadTest() {
    fs::create_directories(applets());
    for (const char* image : {"Buzzlet.elf", "Orvane.elf"}) fs::copy_file(fs::path(APPLET_DIR) / image, applets() / image);
    writeCatalogue("A short buzz on every key");
  }
  fs::path applets() const { return scratch() / "applets"; }
  phonesim::serve::ServeOptions serveOptions() const override {
    auto options = ServeTest::serveOptions();
    options.applets = applets();
    return options;
  }
  void writeCatalogue(const std::string& buzzletAbout) {
    std::ofstream(applets() / "applets.json")
        << Json{{"applets", {{{"name", "Buzzlet"}, {"image", "Buzzlet.elf"}, {"about", buzzletAbout}, {"howto", ""}},
                             {{"name", "Orvane"}, {"image", "Orvane.elf"}, {"about", "on/off guard"}, {"howto", ""}}}}}.dump();
  }
  // Runs change once the event stream is open, then reads events until one named `until`.
  Json eventAfter(const std::function<void()>& change, const std::string& until) {
    bool changed = false;
    auto seen = readEvents([&](auto& events) {
      if (!changed) change(), changed = true;
      return events.back().name == until;
    });
    if (seen.empty() || seen.back().name != until) return Json();
    return seen.back().data;
  }
  Json liveModule(const std::string& name) {
    for (auto& module : Json::parse(get("/api/modules")->body))
      if (module["name"] == name) return module;
    return Json();
  }
  std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(ReloadTest, ARebuiltImageReplacesItsRunningModuleAndABadOneIsRefused) {
  serve({"Buzzlet", "Orvane"});
  const Json buzzlet = liveModule("Buzzlet"), orvane = liveModule("Orvane");
  ASSERT_TRUE(buzzlet.is_object() && orvane.is_object());

  // Half an image, written in place: refused with the loader's message; Buzzlet runs on.
  const std::string image = bytesOf(applets() / "Buzzlet.elf");
  Json refused = eventAfter([&] { std::ofstream(applets() / "Buzzlet.elf", std::ios::binary) << image.substr(0, image.size() / 2); },
                            "reload");
  EXPECT_EQ(refused["module"], "Buzzlet");
  EXPECT_FALSE(refused.value("refused", "").empty()) << refused;
  EXPECT_EQ(liveModule("Buzzlet")["id"], buzzlet["id"]);

  // The rebuilt image (here Greetlet's code under Buzzlet's name) moved into place as a build
  // does: the module is stopped, its leaks reported, and started from the new image, which
  // greets; Orvane is left as it was.
  Json reloaded = eventAfter([&] {
    fs::copy_file(fs::path(EXTRA_APPLETS) / "Greetlet.elf", applets() / "Buzzlet.elf.part");
    fs::rename(applets() / "Buzzlet.elf.part", applets() / "Buzzlet.elf");
  }, "reload");
  EXPECT_EQ(reloaded["module"], "Buzzlet");
  EXPECT_TRUE(reloaded["leaks"].is_array()) << reloaded;
  EXPECT_FALSE(reloaded.contains("refused")) << reloaded;
  command("expect box \"Greetlet\\nsays hello\"");
  EXPECT_EQ(liveModule("Orvane")["id"], orvane["id"]);
  EXPECT_NE(get("/api/scenario")->body.find("\nstop Buzzlet\nstart Buzzlet\n"), std::string::npos);

  // A catalogue written anew reaches the page's cards at once.
  Json catalogue = eventAfter([&] { writeCatalogue("Buzzes, rebuilt"); }, "applets");
  ASSERT_TRUE(catalogue["applets"].is_array()) << catalogue;
  EXPECT_EQ(catalogue["applets"][0]["about"], "Buzzes, rebuilt");
}

// --applets folders are offered besides the built-in one, and watched as well.
class ExtraFolderTest : public ReloadTest {
 protected:
  phonesim::serve::ServeOptions serveOptions() const override {
    auto options = ServeTest::serveOptions();
    options.moreApplets = {applets()};
    return options;
  }
};

TEST_F(ExtraFolderTest, AnotherFoldersAppletsAreOfferedBesideTheFiveAndWatched) {
  serve();
  Json hello = readEvents([](auto& events) { return !events.empty(); })[0].data;
  std::vector<std::string> names;
  for (auto& applet : hello["applets"]) names.push_back(applet["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Buzzlet", "Orvane", "Noctavo", "Grinzap", "Lumora"}))
      << "the extra folder's entries first, then the built-in ones it does not name";
  EXPECT_EQ(hello["applets"][0]["about"], "A short buzz on every key");
  command("start Noctavo");
  command("expect loaded Noctavo");

  Json catalogue = eventAfter([&] { writeCatalogue("Buzzes, from the project"); }, "applets");
  ASSERT_TRUE(catalogue["applets"].is_array()) << catalogue;
  EXPECT_EQ(catalogue["applets"][0]["about"], "Buzzes, from the project");
}

}  // namespace
}  // namespace web_test

// The page's Save state and Load state: the download is a saved state that loads back to that
// moment; a bad upload is refused with its reason and changes nothing.
#include <gtest/gtest.h>

#include "tests/web/serve_fixture.h"

namespace web_test {
namespace {

TEST_F(ServeTest, ASavedStateDownloadedLoadsBackToThatMoment) {
  serve({"Buzzlet"});
  step(1000);
  auto saved = get("/api/saved-state");
  ASSERT_EQ(saved->status, 200);
  EXPECT_EQ(saved->get_header_value("Content-Type"), "application/octet-stream");
  uint64_t then = state()["now"].get<uint64_t>();
  step(5000);
  ASSERT_GT(state()["now"].get<uint64_t>(), then);

  auto bad = client().Post("/api/saved-state", saved->body.substr(0, saved->body.size() / 2), "application/octet-stream");
  ASSERT_EQ(bad->status, 400);
  EXPECT_NE(bad->body.find("checksum does not match"), std::string::npos) << bad->body;
  EXPECT_EQ(state()["now"].get<uint64_t>(), then + 5000) << "a refused state leaves the phone as it was";

  auto loaded = client().Post("/api/saved-state", saved->body, "application/octet-stream");
  ASSERT_EQ(loaded->status, 200) << loaded->body;
  EXPECT_EQ(state()["now"].get<uint64_t>(), then);
  EXPECT_EQ(get("/api/saved-state")->body, saved->body) << "the phone loaded is the phone saved";
}

}  // namespace
}  // namespace web_test

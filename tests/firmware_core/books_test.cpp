#include <gtest/gtest.h>

#include "firmware/apps/inactivity.h"
#include "firmware/constants.h"
#include "tests/applets/applet_fixture.h"

namespace {

class BooksTest : public applet_test::AppletTest {
 protected:
  // A book the firmware makes on a record of its own; session -1 opens a new session.
  uint32_t makeBook(const std::string& name, int session = -1, uint32_t closeCallback = 0) {
    uint32_t record = phone().allocRecord(48);
    phone().books().create(record, closeCallback, 0, name, session, fw::kFirmware);
    return record;
  }

  int sessionId(size_t index) { return phone().books().sessions().at(index).id; }

  // A session's books, read from guest memory the way applets walk them: the session record's
  // first word is its list, {u16, u16 count, u32 element array}.
  std::vector<uint32_t> guestList(size_t sessionIndex) {
    auto& memory = phone().memory();
    uint32_t list = memory.read32(phone().books().sessions().at(sessionIndex).record);
    std::vector<uint32_t> books(memory.read16(list + 2));
    for (size_t j = 0; j < books.size(); j++) books[j] = memory.read32(memory.read32(list + 4) + 4 * uint32_t(j));
    return books;
  }

  // A book's name as applets read it: word 0 is the descriptor, whose word 1 is the name.
  std::string guestName(uint32_t record) {
    auto& memory = phone().memory();
    return memory.readString8(memory.read32(memory.read32(record) + 4));
  }
};

TEST_F(BooksTest, RecordsAreLaidOutAsAppletsReadThem) {
  // At power-on: the standby session, then the sessions manager's.
  ASSERT_EQ(phone().books().sessions().size(), 2u);
  ASSERT_EQ(guestList(0).size(), 1u);
  EXPECT_EQ(guestName(guestList(0)[0]), "StandbyBook");
  ASSERT_EQ(guestList(1).size(), 1u);
  EXPECT_EQ(guestList(1)[0], phone().books().sessionsManager());
  EXPECT_EQ(guestName(guestList(1)[0]), "SessionsManagerBook");

  uint32_t first = makeBook("Alpha");
  ASSERT_EQ(phone().books().sessions().size(), 3u);
  int session = sessionId(2);

  // Books pile up on their session, bottom first, past the first element array's room.
  std::vector<uint32_t> expected{first};
  for (int i = 0; i < 11; i++) expected.push_back(makeBook("Book" + std::to_string(i), session));
  EXPECT_EQ(guestList(2), expected);
  EXPECT_EQ(guestName(expected.back()), "Book10");
  EXPECT_EQ(phone().books().topBook(session), expected.back());
  EXPECT_EQ(guestList(0).size(), 1u) << "other sessions are untouched";

  // Freeing books keeps the list in step; the last one closes the session.
  phone().books().free(expected[3]);
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(guestList(2), expected);
  uint32_t later = makeBook("Later");
  for (uint32_t record : expected) phone().books().free(record);
  ASSERT_EQ(phone().books().sessions().size(), 3u);
  EXPECT_EQ(guestList(2), (std::vector<uint32_t>{later})) << "the later session moved down";
  EXPECT_EQ(guestName(later), "Later");

  uint32_t closing = makeBook("Closing", -1, 0x12000101);
  EXPECT_EQ(phone().memory().read32(closing + 4), 0x12000101u) << "word 1: the close callback";
  EXPECT_EQ(phone().stats().faults, 0u);
}

TEST_F(BooksTest, FindbookTakesTheFirstExactNameInSessionOrder) {
  fw::ModuleId maker = start("FindbookProbe");
  fw::ModuleId finder = start("FindbookProbe");
  auto find = [&](const std::string& name) { return call(finder, "find", {guestText(name)}); };
  auto probeBook = [&](const std::string& name, int session) {
    return call(maker, "makeBook", {guestText(name), uint32_t(session)});
  };

  uint32_t standby = guestList(0)[0];
  uint32_t buzzlet = makeBook("Buzzlet");
  uint32_t twinLow = makeBook("Twin", sessionId(1));
  uint32_t twinHigh = probeBook("Twin", -1);  // a book another module made through BookCreate
  uint32_t dupFirst = probeBook("Dup", sessionId(2));
  probeBook("Dup", sessionId(2));
  ASSERT_EQ(guestList(2).size(), 3u);

  struct Case { std::string name; uint32_t book; };
  const Case cases[] = {
      {"Buzzlet", buzzlet},    {"StandbyBook", standby}, {"Twin", twinLow}, {"Dup", dupFirst},
      {"Buzz", 0},             {"Buzzlet ", 0},          {"buzzlet", 0},    {"", 0},
      {"Nobody", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.name), c.book) << "findbook(\"" << c.name << "\")";

  phone().books().free(twinLow);
  EXPECT_EQ(find("Twin"), twinHigh);
  phone().books().free(buzzlet);  // its session closes: the later ones move down
  EXPECT_EQ(find("Twin"), twinHigh);
  EXPECT_EQ(find("Buzzlet"), 0u);
}

// The firmware's page events (About, Close, the idle event) come from the sessions manager's
// book: word 0 of their data names it, the handler's second argument is the receiving book.
TEST_F(BooksTest, PageEventsComeFromTheSessionsManager) {
  namespace keys = fw::keys;
  fw::ModuleId probe = start("CoreProbe");
  uint32_t book = call(probe, "makePageBook", {guestText("Probe")});
  struct Case {
    const char* what;
    uint32_t event;
    void (*send)(fw::Phone&);
  } cases[] = {
      {"about", keys::AUTHOR_INFO_EVENT, [](fw::Phone& p) { ASSERT_TRUE(p.about("Probe")); }},
      {"terminate", keys::TERMINATE_EVENT, [](fw::Phone& p) { ASSERT_TRUE(p.terminate("Probe")); }},
      {"idle", keys::USER_INACTIVITY_EVENT, [](fw::Phone& p) { p.inactivity().sendNow(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    phone().memory().write32(symbolOf(probe, "page_sender"), 0);
    c.send(phone());
    EXPECT_EQ(global(probe, "page_sender"), phone().books().sessionsManager());
    EXPECT_EQ(global(probe, "page_receiver"), book);
    EXPECT_EQ(global(probe, "page_event"), c.event);
  }
  // No applet can free the books that are always there.
  for (uint32_t permanent : {guestList(0)[0], phone().books().sessionsManager()}) {
    EXPECT_EQ(call(probe, "freeBook", {permanent}), 0u);
    EXPECT_NE(phone().books().find(permanent), nullptr);
  }
  EXPECT_EQ(phone().books().sessions().size(), 3u);
}

}  // namespace

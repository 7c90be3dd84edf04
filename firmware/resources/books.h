// Books and sessions: host objects, with guest records laid out as applets read them.
//   BOOK (48 bytes, the applet's or ours): word 0 descriptor {0, name}, word 1 close callback,
//   word 6 GUI. Session record: word 0 its book list. List: {u16, u16 count, u32 element array}.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firmware/kernel/guest_calls.h"
#include "firmware/kernel/heap.h"
#include "firmware/resources/book_boxes.h"
#include "firmware/resources/record_ram.h"
#include "firmware/resources/lists.h"

namespace fw {

constexpr uint32_t kBookRecordSize = 48;
constexpr uint32_t kBookGuiOffset = 24;
constexpr const char* kSessionsManagerName = "SessionsManagerBook";

struct Book {
  uint32_t record = 0;      // guest address of the BOOK
  uint32_t descriptor = 0;  // firmware RAM: {0, name}
  uint32_t nameAddress = 0;
  std::string name;
  uint32_t closeCallback = 0;  // guest function or 0
  uint32_t page = 0;           // guest PAGE_DESC or 0
  ModuleId owner = kFirmware;
  int session = 0;             // session id
  bool ownsRecord = true;      // the firmware frees the record with the book
};

struct Session {
  int id;
  uint32_t record = 0;  // {list}
  GuestList list;
  std::vector<uint32_t> books;  // book records, bottom first; the last is the top book
};

class Books {
 public:
  // Keeps its records in ram; runs books' callbacks through guest, frees the records applets
  // hand over from heap, and closes a closed book's message boxes.
  Books(RecordRam& ram, GuestCalls& guest, Heap& heap, BookBoxes& boxes);

  // Creates a book on a record; session -1 opens a new session, else the book goes on top of
  // the session with that id.
  Book& create(uint32_t record, uint32_t closeCallback, uint32_t page, const std::string& name,
               int session, ModuleId owner);
  // Removes the book from its session (closing an emptied session other than standby).
  // The caller runs the close callback and frees the record.
  std::optional<Book> remove(uint32_t record);
  // BookFree: removes the book, closes its message boxes, runs its close callback, then frees
  // the record.
  void free(uint32_t record);
  // Calls the handler for eventCode in the book's page table, if it has one, as the book's owner.
  void sendPageEvent(uint32_t record, uint32_t eventCode);
  // The book's handler for a page event, 0 for none (or a bad page: a fault of its module).
  uint32_t pageHandler(uint32_t record, uint32_t eventCode);

  Book* find(uint32_t record);
  Book* byName(const std::string& name);  // first in session order, each list in order
  std::vector<Book*> all();               // session order, bottom first
  std::vector<Book*> ownedBy(ModuleId owner);

  const std::vector<Session>& sessions() const { return sessions_; }
  Session* session(int id);
  int standbySession() const { return sessions_.front().id; }
  // The sessions manager's book, in a session of its own after standby's: the sender of the
  // page events the firmware sends (About, Close, the idle event).
  uint32_t sessionsManager() const { return sessionsManager_; }
  // The books that are always there, standby's and the sessions manager's: no one frees them.
  bool permanent(uint32_t record) const;
  uint32_t topBook(int sessionId) const;

  // Books and sessions; load checks that every session's book is a book and every book is in
  // its session, and that standby's session comes first.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  Session& openSession();
  void sync(Session& session);
  RecordRam& ram_;
  GuestCalls& guest_;
  Heap& heap_;
  BookBoxes& boxes_;
  std::vector<Session> sessions_;
  std::vector<std::unique_ptr<Book>> books_;
  int nextSession_ = 1;
  uint32_t standby_ = 0, sessionsManager_ = 0;
};

}  // namespace fw

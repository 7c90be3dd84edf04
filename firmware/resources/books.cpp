/*
 * Keeps books and sessions as host objects and mirrors them into guest records that applets read.
 * A session lists its books by record address, bottom first, and sync copies a changed list to the
 * guest. A new book goes on top of a session; freeing takes it out first, then closes its boxes,
 * runs its callback and releases its record. Page events find their handler in the page's own
 * table and run as the book's owner. Saving writes the host side with its guest addresses, and
 * loading checks those before replacing the current state.
 */
#include "firmware/resources/books.h"

#include "emulator/guest_memory.h"

namespace fw {

Books::Books(RecordRam& ram, GuestCalls& guest, Heap& heap, BookBoxes& boxes)
    : ram_(ram), guest_(guest), heap_(heap), boxes_(boxes) {
  // The standby session is always there, with the standby book at its bottom; the sessions
  // manager follows in a session of its own.
  int standby = openSession().id;
  // Both permanent records come from ram_, while free releases records to heap_, so ownsRecord is
  // cleared for them.
  standby_ = ram_.allocRecord(kBookRecordSize);
  create(standby_, 0, 0, "StandbyBook", standby, kFirmware).ownsRecord = false;
  sessionsManager_ = ram_.allocRecord(kBookRecordSize);
  create(sessionsManager_, 0, 0, kSessionsManagerName, -1, kFirmware).ownsRecord = false;
}

bool Books::permanent(uint32_t record) const {
  return record == sessionsManager_ || record == standby_;
}

// The reference holds only until sessions_ next changes size, so a book stores its session's id
// instead.
Session& Books::openSession() {
  Session fresh{nextSession_++, ram_.allocRecord(4), newGuestList(ram_), {}};
  sessions_.push_back(fresh);
  sync(sessions_.back());
  return sessions_.back();
}

Session* Books::session(int id) {
  for (auto& s : sessions_)
    if (s.id == id) return &s;
  return nullptr;
}

// An unknown session id is treated like -1: asking for session 7 after it has closed opens a new
// session with the next id. The reference stays good while books_ grows, because each Book is
// allocated separately; it ends when the book is removed.
Book& Books::create(uint32_t record, uint32_t closeCallback, uint32_t page,
                    const std::string& name, int sessionId, ModuleId owner) {
  auto& memory = ram_.memory();
  auto book = std::make_unique<Book>();
  book->record = record;
  book->name = name;
  book->closeCallback = closeCallback;
  book->page = page;
  book->owner = owner;
  // One byte more than the name, for its terminating zero.
  book->nameAddress = ram_.allocRecord(uint32_t(name.size() + 1));
  memory.writeString8(book->nameAddress, name);
  book->descriptor = ram_.allocRecord(8);
  memory.write32(book->descriptor + 4, book->nameAddress);
  memory.write32(record, book->descriptor);
  memory.write32(record + 4, closeCallback);

  Session* target = sessionId < 0 ? nullptr : session(sessionId);
  if (!target) target = &openSession();
  book->session = target->id;
  target->books.push_back(record);
  sync(*target);
  books_.push_back(std::move(book));
  return *books_.back();
}

std::optional<Book> Books::remove(uint32_t record) {
  auto it = std::find_if(books_.begin(), books_.end(), [&](auto& b) { return b->record == record; });
  if (it == books_.end()) return std::nullopt;
  // Copied before the erase destroys the original: the caller still needs the callback, owner and
  // ownsRecord.
  Book book = **it;
  books_.erase(it);
  ram_.freeRecord(book.nameAddress);
  ram_.freeRecord(book.descriptor);
  if (Session* s = session(book.session)) {
    std::erase(s->books, record);
    // The standby session stays even when empty, because standbySession takes the first element of
    // sessions_ without looking further.
    if (s->books.empty() && s->id != standbySession()) {
      ram_.freeRecord(s->record);
      freeGuestList(ram_, s->list);
      std::erase_if(sessions_, [&](auto& x) { return x.id == book.session; });
    } else {
      sync(*s);
    }
  }
  return book;
}

// Rewrites the guest view of a session: its record and its book list.
void Books::sync(Session& s) {
  ram_.memory().write32(s.record, s.list.record);
  writeGuestList(ram_, s.list, s.books);
}

Book* Books::find(uint32_t record) {
  for (auto& b : books_)
    if (b->record == record) return b.get();
  return nullptr;
}

// The list is a snapshot, so a caller may free books while walking it, but a pointer to a removed
// book is no longer valid.
std::vector<Book*> Books::all() {
  std::vector<Book*> list;
  for (auto& s : sessions_)
    for (uint32_t record : s.books)
      if (Book* b = find(record)) list.push_back(b);
  return list;
}

Book* Books::byName(const std::string& name) {
  for (Book* b : all())
    if (b->name == name) return b;
  return nullptr;
}

std::vector<Book*> Books::ownedBy(ModuleId owner) {
  std::vector<Book*> list;
  for (Book* b : all())
    if (b->owner == owner) list.push_back(b);
  return list;
}

uint32_t Books::topBook(int sessionId) const {
  for (auto& s : sessions_)
    if (s.id == sessionId && !s.books.empty()) return s.books.back();
  return 0;
}

// The book leaves the tables before any guest code runs, so a close callback that frees the same
// record again finds nothing and returns. The record itself is released last, because the callback
// receives its address.
void Books::free(uint32_t record) {
  auto removed = remove(record);
  if (!removed) return;
  boxes_.closeOwnedBy(record);
  if (removed->closeCallback) guest_.callGuest(removed->owner, removed->closeCallback, {record});
  if (removed->ownsRecord) heap_.release(record);
}

uint32_t Books::pageHandler(uint32_t record, uint32_t eventCode) {
  Book* book = find(record);
  if (!book || !book->page) return 0;
  auto& memory = ram_.memory();
  uint32_t page = book->page, handler = 0;
  // The page and its event table are the module's data: a bad one is the module's fault.
  bool read = guest_.onModuleData(book->owner, [&] {
    // Word 2 of the page points to the event table, whose 8-byte entries hold an event code and a
    // handler; a zero handler ends it. With entries {5, A}, {7, B}, {0, 0}, event 7 stops at the
    // second entry and gives B, while event 9 runs to the end and leaves handler at 0.
    for (uint32_t entry = memory.read32(page + 8); (handler = memory.read32(entry + 4)); entry += 8)
      if (memory.read32(entry) == eventCode) break;
  });
  // After a failed read, handler may still hold the address from an earlier entry that did not
  // match, so it is dropped.
  return read ? handler : 0;
}

void Books::sendPageEvent(uint32_t record, uint32_t eventCode) {
  uint32_t handler = pageHandler(record, eventCode);
  if (!handler) return;
  // A nonzero handler proves that the book exists, so find cannot answer null here. The owner is
  // copied out because the handler may free the book.
  ModuleId owner = find(record)->owner;
  auto& memory = ram_.memory();
  uint32_t data = ram_.allocRecord(8);  // {sender, event}: the firmware's page events come from the sessions manager
  memory.write32(data, sessionsManager_);
  memory.write32(data + 4, eventCode);
  guest_.callGuest(owner, handler, {data, record});
  ram_.freeRecord(data);
}

// The field order is the format: load reads the same sequence, so a change here needs the same
// change there. Only addresses are written for guest records, not their contents.
void Books::save(StateWriter& out) const {
  out.begin("book");
  out.i32(nextSession_);
  out.u32(standby_);
  out.u32(sessionsManager_);
  out.count(sessions_.size());
  for (const Session& session : sessions_) {
    out.i32(session.id);
    out.u32(session.record);
    saveGuestList(out, session.list);
    out.count(session.books.size());
    for (uint32_t record : session.books) out.u32(record);
  }
  out.count(books_.size());
  for (const auto& book : books_) {
    out.u32(book->record);
    out.u32(book->descriptor);
    out.u32(book->nameAddress);
    out.text(book->name);
    out.u32(book->closeCallback);
    out.u32(book->page);
    out.i32(book->owner);
    out.i32(book->session);
    out.boolean(book->ownsRecord);
  }
  out.end();
}

// Everything is read into locals and checked first; the members are replaced only after the
// section has ended, so a refused state does not leave old and new tables mixed.
void Books::load(StateReader& in) {
  in.begin("book");
  int nextSession = in.i32();
  uint32_t standby = in.u32(), sessionsManager = in.u32();
  std::vector<Session> sessions(in.count(20));
  for (Session& session : sessions) {
    session.id = in.i32();
    session.record = in.u32();
    session.list = loadGuestList(in);
    session.books.resize(in.count(4));
    for (uint32_t& record : session.books) record = in.u32();
  }
  std::vector<std::unique_ptr<Book>> books(in.count(30));
  for (auto& book : books) {
    book = std::make_unique<Book>();
    book->record = in.u32();
    book->descriptor = in.u32();
    book->nameAddress = in.u32();
    book->name = in.text();
    book->closeCallback = in.u32();
    book->page = in.u32();
    book->owner = in.i32();
    book->session = in.i32();
    book->ownsRecord = in.boolean();
  }
  // Searches the books just read; find would search those still in use.
  auto bookAt = [&](uint32_t record) -> Book* {
    for (auto& book : books)
      if (book->record == record) return book.get();
    return nullptr;
  };
  // standbySession needs a first session, and page events name the sessions manager's book as
  // their sender.
  if (sessions.empty() || !bookAt(standby) || !bookAt(sessionsManager)) in.fail("the standby session is missing");
  const emu::GuestMemory& memory = ram_.memory();
  for (const auto& book : books)
    if (!memory.contains(book->record, kBookRecordSize) || !memory.contains(book->descriptor, 8) ||
        !memory.contains(book->nameAddress, uint32_t(book->name.size() + 1)))
      in.fail("a book's records lie outside guest memory");
  for (const Session& session : sessions)
    if (!memory.contains(session.record, 4) || !memory.contains(session.list.record, 8))
      in.fail("a session's records lie outside guest memory");
  size_t placed = 0;
  for (const Session& session : sessions) {
    // openSession hands out nextSession_ and then raises it, so an id at or above it would be
    // given out a second time later.
    if (session.id >= nextSession) in.fail("a session id is out of range");
    for (uint32_t record : session.books) {
      Book* book = bookAt(record);
      if (!book || book->session != session.id) in.fail("a session holds a book that is not in it");
      ++placed;
    }
  }
  // Catches a book that no session lists: three books with only two listed entries are refused.
  if (placed != books.size()) in.fail("a book is in no session");
  in.end();
  sessions_ = std::move(sessions);
  books_ = std::move(books);
  nextSession_ = nextSession;
  standby_ = standby;
  sessionsManager_ = sessionsManager;
}

}  // namespace fw

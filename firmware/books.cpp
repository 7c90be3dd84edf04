/*
 * Keeps the list of books and the sessions that stack them, and mirrors both in guest memory. A
 * session holds the record addresses of its books from bottom to top, and find() leads from such
 * an address to the Book. create() and remove() change these lists first and then call sync() so
 * that the guest sees the same stack.
 */
#include "firmware/books.h"

#include "firmware/phone.h"

namespace fw {

Books::Books(Phone& phone) : phone_(phone) {
  // The standby session is always there, with the standby book at its bottom.
  Session standby{nextSession_++, 0, 0, 0, 0, {}};
  standby.record = phone_.allocRecord(4);
  standby.list = phone_.allocRecord(8);
  sessions_.push_back(standby);
  sync(sessions_.back());
  uint32_t record = phone_.allocRecord(48);
  // The session must already be in sessions_, since create() looks it up by id and would otherwise
  // open another one for this book.
  create(record, 0, 0, "StandbyBook", standby.id, kFirmware).ownsRecord = false;
}

Session* Books::session(int id) {
  for (auto& s : sessions_)
    if (s.id == id) return &s;
  return nullptr;
}

// A negative sessionId, or one that matches no session, opens a new session. In guest memory the
// record's first word points to the descriptor and its second holds the close callback; the
// descriptor's second word points to the name.
Book& Books::create(uint32_t record, uint32_t closeCallback, uint32_t page,
                    const std::string& name, int sessionId, ModuleId owner) {
  auto& memory = phone_.memory();
  auto book = std::make_unique<Book>();
  book->record = record;
  book->name = name;
  book->closeCallback = closeCallback;
  book->page = page;
  book->owner = owner;
  book->nameAddress = phone_.allocRecord(uint32_t(name.size() + 1));
  memory.writeString8(book->nameAddress, name);
  book->descriptor = phone_.allocRecord(8);
  memory.write32(book->descriptor + 4, book->nameAddress);
  memory.write32(record, book->descriptor);
  memory.write32(record + 4, closeCallback);

  Session* target = sessionId < 0 ? nullptr : session(sessionId);
  if (!target) {
    Session fresh{nextSession_++, 0, 0, 0, 0, {}};
    fresh.record = phone_.allocRecord(4);
    fresh.list = phone_.allocRecord(8);
    sessions_.push_back(fresh);
    // The push stored a copy, so target must be the element in sessions_, not fresh.
    target = &sessions_.back();
  }
  book->session = target->id;
  target->books.push_back(record);
  sync(*target);
  books_.push_back(std::move(book));
  return *books_.back();
}

// Returns a copy because the erase destroys the Book, and pointers to it from find() with it. The
// name, the descriptor and an emptied session's memory are released here; the record itself is
// not.
std::optional<Book> Books::remove(uint32_t record) {
  auto it = std::find_if(books_.begin(), books_.end(), [&](auto& b) { return b->record == record; });
  if (it == books_.end()) return std::nullopt;
  Book book = **it;
  books_.erase(it);
  auto& fwram = phone_.firmwareRam();
  fwram.release(book.nameAddress);
  fwram.release(book.descriptor);
  if (Session* s = session(book.session)) {
    std::erase(s->books, record);
    // The standby session stays even when its last book goes.
    if (s->books.empty() && s->id != standbySession()) {
      fwram.release(s->record);
      fwram.release(s->list);
      if (s->items) fwram.release(s->items);
      // The id comes from the copied book because s points into sessions_, whose elements this
      // erase moves or destroys.
      std::erase_if(sessions_, [&](auto& x) { return x.id == book.session; });
    } else {
      sync(*s);
    }
  }
  return book;
}

// Rewrites the guest view of a session: its record, list and element array.
void Books::sync(Session& s) {
  auto& memory = phone_.memory();
  uint32_t needed = uint32_t(s.books.size());
  // The old array is released without copying, as the loop below writes all elements again. A
  // first book gets 8 slots; a ninth gets 18, or 72 bytes.
  if (needed > s.capacity) {
    if (s.items) phone_.firmwareRam().release(s.items);
    s.capacity = std::max<uint32_t>(8, needed * 2);
    s.items = phone_.allocRecord(4 * s.capacity);
  }
  for (uint32_t i = 0; i < needed; i++) memory.write32(s.items + 4 * i, s.books[i]);
  memory.write32(s.record, s.list);
  memory.write16(s.list, 0);
  memory.write16(s.list + 2, uint16_t(needed));
  memory.write32(s.list + 4, s.items);
}

Book* Books::find(uint32_t record) {
  for (auto& b : books_)
    if (b->record == record) return b.get();
  return nullptr;
}

// Sessions come in the order they were opened, each from bottom to top, so byName() finds the
// oldest session's match first.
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

// 0 means that the session is unknown or has no books.
uint32_t Books::topBook(int sessionId) const {
  for (auto& s : sessions_)
    if (s.id == sessionId && !s.books.empty()) return s.books.back();
  return 0;
}

}  // namespace fw

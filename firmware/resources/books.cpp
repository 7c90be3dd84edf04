#include "firmware/resources/books.h"

namespace fw {

Books::Books(RecordRam& ram, GuestCalls& guest, Heap& heap, BookBoxes& boxes)
    : ram_(ram), guest_(guest), heap_(heap), boxes_(boxes) {
  // The standby session is always there, with the standby book at its bottom; the sessions
  // manager follows in a session of its own.
  int standby = openSession().id;
  standby_ = ram_.allocRecord(kBookRecordSize);
  create(standby_, 0, 0, "StandbyBook", standby, kFirmware).ownsRecord = false;
  sessionsManager_ = ram_.allocRecord(kBookRecordSize);
  create(sessionsManager_, 0, 0, kSessionsManagerName, -1, kFirmware).ownsRecord = false;
}

bool Books::permanent(uint32_t record) const {
  return record == sessionsManager_ || record == standby_;
}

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

Book& Books::create(uint32_t record, uint32_t closeCallback, uint32_t page,
                    const std::string& name, int sessionId, ModuleId owner) {
  auto& memory = ram_.memory();
  auto book = std::make_unique<Book>();
  book->record = record;
  book->name = name;
  book->closeCallback = closeCallback;
  book->page = page;
  book->owner = owner;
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
  Book book = **it;
  books_.erase(it);
  ram_.freeRecord(book.nameAddress);
  ram_.freeRecord(book.descriptor);
  if (Session* s = session(book.session)) {
    std::erase(s->books, record);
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
    for (uint32_t entry = memory.read32(page + 8); (handler = memory.read32(entry + 4)); entry += 8)
      if (memory.read32(entry) == eventCode) break;
  });
  return read ? handler : 0;
}

void Books::sendPageEvent(uint32_t record, uint32_t eventCode) {
  uint32_t handler = pageHandler(record, eventCode);
  if (!handler) return;
  ModuleId owner = find(record)->owner;
  auto& memory = ram_.memory();
  uint32_t data = ram_.allocRecord(8);  // {sender, event}: the firmware's page events come from the sessions manager
  memory.write32(data, sessionsManager_);
  memory.write32(data + 4, eventCode);
  guest_.callGuest(owner, handler, {data, record});
  ram_.freeRecord(data);
}

}  // namespace fw

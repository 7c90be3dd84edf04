// Books, sessions and the firmware's lists as applets walk them.
#include "firmware/service_call.h"

namespace fw {

// Binds each service by name to a lambda that decodes its own arguments by index. The lambdas
// capture nothing and reach the phone through the call, so they hold no state between calls.
void registerBookServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("BookCreate", [](ServiceCall& c) -> uint32_t {
    uint32_t record = c.pointer(0);
    std::string name = c.text8(3, 255);
    int session = c.sarg(4);
    c.memory().span(record, 48);  // the record must be writable memory
    Book& book = c.phone.books().create(record, c.arg(1), c.arg(2), name, session, c.caller);
    // The record belongs to the firmware from now on.
    book.ownsRecord = c.phone.heap().find(record) != nullptr;
    // Ownership moves only when the heap knows the record; for a record elsewhere ownsRecord stays
    // false and no owner is changed.
    if (book.ownsRecord) c.phone.heap().setOwner(record, kFirmware);
    return record;
  });
  r.bind("BookFree", [](ServiceCall& c) -> uint32_t {
    if (!c.phone.books().find(c.arg(0))) return 0;
    c.phone.books().free(c.arg(0));
    return 1;
  });
  r.bind("FindBookBy", [](ServiceCall& c) -> uint32_t {
    uint32_t predicate = c.arg(0);
    std::vector<uint32_t> records;
    for (Book* b : c.phone.books().all()) records.push_back(b->record);
    for (uint32_t record : records) {
      // An earlier predicate call may have freed this book, so the copied address is checked again
      // before the guest sees it.
      if (!c.phone.books().find(record)) continue;
      auto answer = c.phone.callGuest(c.caller, predicate, {record});
      // A call that yields no answer counts as no match, and the search goes on with the next
      // record.
      if (answer && *answer) return record;
    }
    return 0;
  });
  r.bind("SessionCount", [](ServiceCall& c) { return uint32_t(c.phone.books().sessions().size()); });
  r.bind("SessionAt", [](ServiceCall& c) -> uint32_t {
    auto& sessions = c.phone.books().sessions();
    uint32_t i = c.arg(0);
    return i < sessions.size() ? sessions[i].record : 0;
  });
  r.bind("SessionTopBook", [](ServiceCall& c) -> uint32_t {
    for (auto& s : c.phone.books().sessions())
      if (s.record == c.arg(0)) return s.books.empty() ? 0 : s.books.back();
    return 0;
  });
  r.bind("ListElementAt", [](ServiceCall& c) -> uint32_t {
    uint32_t list = c.pointer(0), index = c.arg(1);
    // The count is checked before the array address is read, so an empty list answers 0 without
    // touching its array.
    if (index >= c.memory().read16(list + 2)) return 0;
    return c.memory().read32(c.memory().read32(list + 4) + 4 * index);
  });
  r.bind("ListCreate", [](ServiceCall& c) -> uint32_t { return c.phone.lists().create(c.caller); });
  r.bind("ListInsertFirst", [](ServiceCall& c) -> uint32_t {
    return c.phone.lists().insertFirst(c.pointer(0), c.arg(1)) ? 0 : 1;
  });
  r.bind("ListFree", [](ServiceCall& c) -> uint32_t { return c.phone.lists().release(c.pointer(0)); });
}

}  // namespace fw

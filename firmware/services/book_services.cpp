// Books, sessions and the firmware's lists as applets walk them.
#include "firmware/services/service_signatures.h"

namespace fw::services {

constexpr uint32_t kBookRecordSize = 48;

// The room check and the reading of the name can both fault, and both come before create runs, so
// a call refused there leaves no book behind.
uint32_t BookCreate(ServiceCall& c, arg::Buffer record, arg::Callback onClose, arg::Pointer page,
                    arg::Text8 name, int32_t session, int32_t) {
  record.check(0, kBookRecordSize);  // the firmware writes the record from now on
  Book& book = c.phone.books().create(record.address(), onClose.address, page.address(), name.read(255), session,
                                      c.caller);
  // The record belongs to the firmware from now on.
  book.ownsRecord = c.phone.heap().find(record.address()) != nullptr;
  if (book.ownsRecord) c.phone.heap().setOwner(record.address(), kFirmware);
  return record.address();
}

uint32_t BookFree(ServiceCall& c, arg::Pointer book) {
  // An address that is no book and a permanent book both answer 0 and change nothing.
  if (!c.phone.books().find(book.address()) || c.phone.books().permanent(book.address())) return 0;
  c.phone.books().free(book.address());
  return 1;
}

uint32_t FindBookBy(ServiceCall& c, arg::Callback predicate) {
  // The predicate is guest code and may free books while the walk is on, so the records are copied
  // first and each is looked up again before it is passed.
  std::vector<uint32_t> records;
  for (Book* b : c.phone.books().all()) records.push_back(b->record);
  for (uint32_t record : records) {
    if (!c.phone.books().find(record)) continue;
    auto answer = c.phone.callGuest(c.caller, predicate.address, {record});
    // No answer from the guest counts as no match, like 0.
    if (answer && *answer) return record;
  }
  return 0;
}

uint32_t SessionCount(ServiceCall& c) { return uint32_t(c.phone.books().sessions().size()); }

uint32_t SessionAt(ServiceCall& c, int32_t index) {
  auto& sessions = c.phone.books().sessions();
  // A negative index turns into a huge one, -1 into 0xFFFFFFFF, so the single comparison below
  // refuses it too.
  uint32_t i = uint32_t(index);
  return i < sessions.size() ? sessions[i].record : 0;
}

uint32_t SessionTopBook(ServiceCall& c, arg::Pointer session) {
  for (auto& s : c.phone.books().sessions())
    if (s.record == session.address()) return s.books.empty() ? 0 : s.books.back();
  return 0;
}

// The list holds a 16-bit count at offset 2 and the address of its 32-bit elements at offset 4:
// index 3 is read 12 bytes into them.
uint32_t ListElementAt(ServiceCall& c, arg::Pointer list, int32_t index) {
  uint32_t at = list.nonNull();
  if (uint32_t(index) >= c.memory().read16(at + 2)) return 0;
  return c.memory().read32(c.memory().read32(at + 4) + 4 * uint32_t(index));
}

uint32_t ListCreate(ServiceCall& c) { return c.phone.lists().create(c.caller); }

uint32_t ListInsertFirst(ServiceCall& c, arg::Pointer list, arg::Pointer element) {
  // Success is 0 here, while BookFree answers 1 for it. The list must not be null; the element may
  // be.
  return c.phone.lists().insertFirst(list.nonNull(), element.address()) ? 0 : 1;
}

uint32_t ListFree(ServiceCall& c, arg::Pointer list) { return c.phone.lists().release(list.nonNull()); }

}  // namespace fw::services

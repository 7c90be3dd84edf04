#include "firmware/apps/inactivity.h"

#include "firmware/constants.h"
#include "firmware/phone.h"

namespace fw {

InactivityWatch::InactivityWatch(Phone& phone) : phone_(phone) {
  phone_.keys().onActivity([this] { arm(); });
  arm();
}

void InactivityWatch::arm() {
  auto& scheduler = phone_.scheduler();
  scheduler.cancel(due_);
  due_ = scheduler.after(phone_.profile().inactivityMs, [this] {
    due_ = {};
    sendNow();
  });
}

uint32_t InactivityWatch::foregroundBook() const {
  auto& sessions = phone_.books().sessions();
  return sessions.empty() ? 0 : phone_.books().topBook(sessions.back().id);
}

// Whether a page's event table has a handler for the event.
bool InactivityWatch::handles(uint32_t page, uint32_t event) const {
  auto& memory = phone_.memory();
  for (uint32_t entry = memory.read32(page + 8); memory.read32(entry + 4); entry += 8)
    if (memory.read32(entry) == event) return true;
  return false;
}

void InactivityWatch::sendNow() {
  phone_.input([this] {
    Book* target = phone_.books().find(foregroundBook());
    if (!target || !target->page) return;  // only books with a page take page events
    if (phone_.trace().wants(TraceKind::Event))
      phone_.trace().emit(phone_.now(), TraceKind::Event,
                          {{"name", "USER_INACTIVITY_EVENT"},
                           {"code", keys::USER_INACTIVITY_EVENT},
                           {"taken", handles(target->page, keys::USER_INACTIVITY_EVENT)},
                           {"book", target->name}});
    phone_.books().sendPageEvent(target->record, keys::USER_INACTIVITY_EVENT);
  });
}

}  // namespace fw

#include "firmware/apps/inactivity.h"

#include "firmware/constants.h"
#include "firmware/kernel/phone.h"

namespace fw {

InactivityWatch::InactivityWatch(Phone& phone) : phone_(phone) {
  phone_.keys().onActivity([this] { arm(); });
  phone_.scheduler().onWork(Work::Inactivity, [this](const Task&) {
    due_ = {};
    sendNow();
  });
  arm();
}

void InactivityWatch::arm() {
  phone_.scheduler().restart(due_, phone_.profile().inactivityMs, {Work::Inactivity});
}

uint32_t InactivityWatch::foregroundBook() const {
  auto& sessions = phone_.books().sessions();
  return sessions.empty() ? 0 : phone_.books().topBook(sessions.back().id);
}

void InactivityWatch::sendNow() {
  phone_.input([this] {
    Book* target = phone_.books().find(foregroundBook());
    if (!target || !target->page) return;  // only books with a page take page events
    uint32_t record = target->record;
    std::string name = target->name;
    if (phone_.trace().wants(TraceKind::Event)) {
      bool taken = phone_.books().pageHandler(record, keys::USER_INACTIVITY_EVENT) != 0;
      phone_.trace().emit(phone_.now(), TraceKind::Event, [&](TraceRecord& r) {
        r.field("name", "USER_INACTIVITY_EVENT")
            .field("code", keys::USER_INACTIVITY_EVENT)
            .field("taken", taken)
            .field("book", name);
      });
    }
    phone_.books().sendPageEvent(record, keys::USER_INACTIVITY_EVENT);
  });
}

void InactivityWatch::save(StateWriter& out) const {
  out.begin("idle");
  Scheduler::saveHandle(out, due_);
  out.end();
}

void InactivityWatch::load(StateReader& in) {
  in.begin("idle");
  due_ = Scheduler::loadHandle(in);
  in.end();
}

}  // namespace fw

/*
 * Keeps one scheduler task that runs out after the idle time and sends the inactivity event to the
 * foreground book. Key activity restarts the task through arm(). When it fires it isn't armed
 * again, so a stretch without keys gives one event.
 */
#include "firmware/apps/inactivity.h"

#include "firmware/constants.h"
#include "firmware/input/key_input.h"
#include "firmware/kernel/input_loop.h"
#include "firmware/monitor/trace.h"
#include "firmware/profile.h"
#include "firmware/resources/books.h"

namespace fw {

InactivityWatch::InactivityWatch(InputLoop& loop, KeyInput& keys, Books& books, Scheduler& scheduler,
                                 Trace& trace, const Profile& profile)
    : loop_(loop), books_(books), scheduler_(scheduler), trace_(trace), profile_(profile) {
  keys.onActivity([this] { arm(); });
  scheduler_.onWork(Work::Inactivity, [this](const Task&) {
    // The task has fired, so the handle is emptied; a save from here on holds no stale one.
    due_ = {};
    sendNow();
  });
  arm();
}

void InactivityWatch::arm() {
  scheduler_.restart(due_, profile_.inactivityMs, {Work::Inactivity});
}

uint32_t InactivityWatch::foregroundBook() const {
  auto& sessions = books_.sessions();
  return sessions.empty() ? 0 : books_.topBook(sessions.back().id);
}

void InactivityWatch::sendNow() {
  loop_.input([this] {
    // The book is looked up inside the input, so it is the one in front when the input runs.
    Book* target = books_.find(foregroundBook());
    if (!target || !target->page) return;  // only books with a page take page events
    // Record and name are copied out, so the steps below don't depend on the book pointer.
    uint32_t record = target->record;
    std::string name = target->name;
    if (trace_.wants(TraceKind::Event)) {
      // Asked before the event is sent: taken tells whether the page has a handler for it, not
      // what the handler did.
      bool taken = books_.pageHandler(record, keys::USER_INACTIVITY_EVENT) != 0;
      trace_.emit(scheduler_.now(), TraceKind::Event, [&](TraceRecord& r) {
        r.field("name", "USER_INACTIVITY_EVENT")
            .field("code", keys::USER_INACTIVITY_EVENT)
            .field("taken", taken)
            .field("book", name);
      });
    }
    books_.sendPageEvent(record, keys::USER_INACTIVITY_EVENT);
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

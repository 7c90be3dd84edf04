/*
 * Ties the built-in applications to one clock and one language object and keeps a scheduler task
 * armed for the next change of the minute. Each tick repaints the screensaver if it is in front
 * and arms the following tick, and setting the clock arms it anew from the new time. Saving and
 * loading go through the sections in the same order.
 */
#include "firmware/apps/builtins.h"

#include "emulator/guest_memory.h"
#include "firmware/profile.h"
#include "firmware/resources/record_ram.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/screen.h"

namespace fw::apps {

// Members are built in the order the header declares them, so clock_ and language_ exist before
// standby_ and screensaver_ take them. The callbacks capture this, so the object must stay at its
// address.
BuiltIns::BuiltIns(const AppParts& parts, TextStore& texts, Hardware& hardware)
    : parts_(parts),
      language_(texts, parts.profile.language),
      state_(parts.ram.memory(), hardware, parts.profile),
      standby_(hardware, parts.scheduler, clock_, language_),
      screensaver_(parts, clock_, language_),
      media_(parts.ram, parts.books) {
  parts_.screen.setStandby([this](Screen& screen) { standby_.draw(screen); },
                           [this]() -> const std::string& { return standby_.look(); });
  parts_.scheduler.onWork(Work::MinuteTick, [this](const Task&) { minuteChanged(); });
  armMinuteTick();
}

void BuiltIns::setClock(const DateTime& at) {
  clock_.set(at, parts_.scheduler.now());
  // The pending tick was timed for the old clock: set to 09:00:45, the next one is due in 15000
  // ms.
  armMinuteTick();
}

// An input at every change of the minute, so the clocks the firmware draws keep time. The
// screensaver in front is repainted then also while an applet's draw method is in place.
void BuiltIns::armMinuteTick() {
  parts_.scheduler.cancel(minuteTick_);
  minuteTick_ = parts_.scheduler.after(clock_.untilNextMinute(parts_.scheduler.now()), {Work::MinuteTick});
}

void BuiltIns::minuteChanged() {
  Gui* shown = screensaver_.gui();
  // gui() is null while the screensaver is down, and the test keeps that from matching an empty
  // front.
  if (shown && shown == parts_.guis.front()) parts_.screen.invalidate();
  armMinuteTick();
}

void BuiltIns::save(StateWriter& out) const {
  out.begin("apps");
  clock_.save(out);
  language_.save(out);
  screensaver_.save(out);
  media_.save(out);
  out.begin("tick");
  Scheduler::saveHandle(out, minuteTick_);
  out.end();
  out.end();
}

void BuiltIns::load(StateReader& in) {
  in.begin("apps");
  clock_.load(in);
  language_.load(in);
  screensaver_.load(in);
  media_.load(in);
  in.begin("tick");
  // Only the handle is restored; no new tick is armed here.
  minuteTick_ = Scheduler::loadHandle(in);
  in.end();
  in.end();
}

}  // namespace fw::apps

#include "firmware/apps/builtins.h"

#include "firmware/kernel/phone.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/screen.h"

namespace fw::apps {

BuiltIns::BuiltIns(Phone& phone)
    : phone_(phone),
      language_(phone.texts(), phone.profile().language),
      state_(phone.memory(), phone.hardware(), phone.profile()),
      standby_(phone.hardware(), phone.scheduler(), clock_, language_),
      screensaver_({phone.guis(), phone.books(), phone, phone.hooks(), phone.keys(), phone.screen(), phone.scheduler(),
                    phone.profile()},
                   clock_, language_),
      media_(phone, phone.books()) {
  phone.screen().setStandby([this](Screen& screen) { standby_.draw(screen); }, [this]() -> const std::string& { return standby_.look(); });
  phone.keys().onActivity([this] { screensaver_.restartIdle(); });
  // Keys that no hook kept go to the GUI in front; while the keypad is locked the firmware's
  // own handling ignores them.
  phone.keys().addHandler([&phone](int key, uint32_t mode) {
    if (phone.hardware().keyLocked) return false;
    Gui* front = phone.guis().front();
    return front && front->key(key, mode);
  });
  // The missed-events word follows the hardware state, however that was changed.
  phone.onInputEnd([this] { state_.syncMissedEvents(); });
  phone.scheduler().onWork(Work::MinuteTick, [this](const Task&) { minuteChanged(); });
  armMinuteTick();
}

void BuiltIns::setClock(const DateTime& at) {
  clock_.set(at, phone_.now());
  armMinuteTick();
}

// An input at every change of the minute, so the clocks the firmware draws keep time. The
// screensaver in front is repainted then also while an applet's draw method is in place.
void BuiltIns::armMinuteTick() {
  phone_.scheduler().cancel(minuteTick_);
  minuteTick_ = phone_.scheduler().after(clock_.untilNextMinute(phone_.now()), {Work::MinuteTick});
}

void BuiltIns::minuteChanged() {
  Gui* shown = screensaver_.gui();
  if (shown && shown == phone_.guis().front()) phone_.screen().invalidate();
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
  minuteTick_ = Scheduler::loadHandle(in);
  in.end();
  in.end();
}

}  // namespace fw::apps

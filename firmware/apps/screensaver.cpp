/*
 * Brings the screensaver up when the phone has idled at standby and takes it down on a key. A
 * nonzero book_ means it is up. The idle task leads to idleOver, which either activates the
 * screensaver or starts the time again, and dismiss starts it once more. ScreensaverGui draws the
 * clock and date and passes dismissing keys back to its owner.
 */
#include "firmware/apps/screensaver.h"

#include "firmware/apps/clock.h"
#include "firmware/apps/language.h"
#include "firmware/apps/screensaver_drawing.h"
#include "firmware/apps/standby.h"
#include "firmware/constants.h"
#include "firmware/gui/screen.h"
#include "firmware/logic/text_units.h"
#include "firmware/input/hooks.h"
#include "firmware/input/key_input.h"
#include "firmware/profile.h"
#include "firmware/resources/books.h"
#include "firmware/resources/record_ram.h"

namespace fw::apps {

namespace {
constexpr uint32_t kBookRecordSize = 48;
}

uint32_t screensaverEvent(uint32_t chip) {
  return chip == 0x7100 || chip == 0x8000 || chip == 0x8040 ? 0x7BB : 0x851;
}

Screensaver::Screensaver(const AppParts& parts, Clock& clock, Language& language)
    : parts_(parts), clock_(clock), language_(language) {
  parts_.scheduler.onWork(Work::IdleOver, [this](const Task&) { idleOver(); });
  restartIdle();
}

Gui* Screensaver::gui() const {
  // Null while the screensaver is down, and also when its book has no GUI left.
  if (!book_) return nullptr;
  auto guis = parts_.guis.ofBook(book_);
  return guis.empty() ? nullptr : guis.back();
}

void Screensaver::restartIdle() {
  parts_.scheduler.restart(idle_, parts_.profile.idleMs, {Work::IdleOver});
}

// Only the standby screen idles into the screensaver; elsewhere the idle time starts again.
void Screensaver::idleOver() {
  // The idle time can run out while the screensaver is up, as restartIdle doesn't look at that.
  // Nothing is armed then; dismiss does it.
  if (up()) return;
  // No GUI in front means the standby screen shows, unless the power menu is open over it.
  bool atStandby = !parts_.guis.front() && !parts_.keys.powerMenuOpen();
  if (atStandby) activate();
  else restartIdle();
}

void Screensaver::activate() {
  if (up()) return;
  uint32_t record = parts_.ram.allocRecord(kBookRecordSize);
  Book& book = parts_.books.create(record, 0, 0, parts_.profile.screensaverBook,
                                     parts_.books.standbySession(), kFirmware);
  // dismiss frees the record itself, after the book.
  book.ownsRecord = false;
  // Set before the GUI is made and the event raised, so up() is already true for whatever runs
  // during them.
  book_ = record;
  parts_.guis.create<ScreensaverGui>(record, kFirmware, *this, clock_, language_).show();
  // Raised last but for the repaint, so a hook finds the book and its GUI in place.
  parts_.hooks.raiseEvent(screensaverEvent(parts_.profile.chip));
  parts_.screen.invalidate();
}

bool Screensaver::dismiss() {
  if (!up()) return false;
  uint32_t record = book_;
  // Cleared first, so a dismiss called from within the steps below returns false instead of
  // freeing twice.
  book_ = 0;
  // Taken down from the top: the GUIs, then their book, then the record the book lies on.
  for (Gui* gui : parts_.guis.ofBook(record)) parts_.guis.destroy(*gui);
  parts_.books.free(record);
  parts_.ram.freeRecord(record);
  parts_.hooks.raiseEvent(keys::RETURN_TO_STANDBY_EVENT);
  parts_.screen.invalidate();
  // The idle task that brought the screensaver up is spent, so without this it would not come
  // again until a key event.
  restartIdle();
  return true;
}

void ScreensaverGui::draw(Screen& screen) {
  std::u16string time = clockLine(parts().clock.now(), clock_), date = dateLine(parts().clock.now(), clock_, language_);
  display::drawDefaultScreensaver(screen.framebuffer(), screen.fonts(), screen.glyphs(time), screen.glyphs(date));
  screen.note(time);
  screen.note(date);
}

std::string ScreensaverGui::look() const {
  // Built from the same two lines as draw, so it changes when the time or date shown does.
  return unitsToUtf8(clockLine(parts().clock.now(), clock_) + dateLine(parts().clock.now(), clock_, language_));
}

bool ScreensaverGui::key(int key, uint32_t) {
  uint32_t code = uint32_t(key);
  // dismiss destroys this GUI, so no member may be used after the call. The key counts as handled
  // either way.
  if (code != keys::KEY_VOL_UP && code != keys::KEY_VOL_DOWN && code != keys::KEY_PLAY) owner_.dismiss();
  return true;
}

void Screensaver::save(StateWriter& out) const {
  out.begin("ssvr");
  out.u32(book_);
  Scheduler::saveHandle(out, idle_);
  out.end();
}

void Screensaver::load(StateReader& in) {
  in.begin("ssvr");
  uint32_t book = in.u32();
  Scheduler::Handle idle = Scheduler::loadHandle(in);
  // The books have to be loaded before this section, or a screensaver that was up fails here.
  if (book && !parts_.books.find(book)) in.fail("the screensaver's book is missing");
  in.end();
  book_ = book;
  idle_ = idle;
}

}  // namespace fw::apps

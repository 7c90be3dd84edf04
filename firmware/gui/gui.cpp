/*
 * Gives each GUI its guest records in firmware RAM and keeps the set of GUIs that exist. A GUI
 * passes through two lists: it is added to live_, where the lookups, front() and saving see it,
 * and destroy() moves it to ending_, where it stays a valid object until collect() or clear()
 * frees it. The Gui destructor releases the records, so the GUIs must go before a load replaces
 * firmware RAM.
 */
#include "firmware/gui/gui.h"

#include <algorithm>
#include <stdexcept>

#include "firmware/resources/books.h"
#include "emulator/guest_memory.h"
#include "firmware/resources/record_ram.h"

namespace fw {

namespace {
constexpr uint32_t kRecordSize = 32;
constexpr uint32_t kDrawMethodOffset = 4;  // in the descriptor
}  // namespace

Gui::Gui(const GuiParts& parts, uint32_t book, ModuleId module) : parts_(parts), book_(book), module_(module) {
  record_ = parts_.ram.allocRecord(kRecordSize);
  displayObject_ = parts_.ram.allocRecord(kRecordSize);
  descriptor_ = parts_.ram.allocRecord(kRecordSize);
  auto& memory = parts_.ram.memory();
  memory.write32(record_, displayObject_);
  memory.write32(displayObject_, descriptor_);
  if (book_) memory.write32(book_ + kBookGuiOffset, record_);
}

Gui::Gui(const GuiParts& parts, const Saved& saved)
    : parts_(parts), book_(saved.book), module_(saved.module), record_(saved.record),
      displayObject_(saved.displayObject), descriptor_(saved.descriptor), shown_(saved.shown) {}

// When a book has had two GUIs, its pointer names the later one. Destroying the earlier GUI fails
// the comparison with record_ and leaves the pointer alone; destroying the later one writes 0 and
// does not go back to the earlier.
Gui::~Gui() {
  auto& memory = parts_.ram.memory();
  // A book that still exists no longer points to a GUI that is gone.
  if (book_ && parts_.books.find(book_) && memory.read32(book_ + kBookGuiOffset) == record_)
    memory.write32(book_ + kBookGuiOffset, 0);
  auto& ram = parts_.firmwareRam;
  ram.release(descriptor_);
  ram.release(displayObject_);
  ram.release(record_);
}

uint32_t Gui::drawMethod() const { return parts_.ram.memory().read32(descriptor_ + kDrawMethodOffset); }

void Gui::setDrawMethod(uint32_t function) {
  parts_.ram.memory().write32(descriptor_ + kDrawMethodOffset, function);
}

void Guis::add(std::unique_ptr<Gui> gui) { live_.push_back(std::move(gui)); }

Gui* Guis::find(uint32_t record) {
  for (auto& gui : live_)
    if (gui->record() == record) return gui.get();
  return nullptr;
}

Gui* Guis::byDisplayObject(uint32_t displayObject) {
  for (auto& gui : live_)
    if (gui->displayObject() == displayObject) return gui.get();
  return nullptr;
}

Gui* Guis::byDescriptor(uint32_t descriptor) {
  for (auto& gui : live_)
    if (gui->descriptor() == descriptor) return gui.get();
  return nullptr;
}

std::vector<Gui*> Guis::ofBook(uint32_t book) {
  std::vector<Gui*> found;
  for (auto& gui : live_)
    if (gui->book() == book) found.push_back(gui.get());
  return found;
}

void Guis::destroy(Gui& gui) {
  auto it = std::find_if(live_.begin(), live_.end(), [&](auto& g) { return g.get() == &gui; });
  if (it == live_.end()) return;
  // Moving the unique_ptr leaves the object at its address, so the reference passed in still works
  // after the erase below. A second destroy() of the same GUI finds nothing in live_ and returns
  // above.
  ending_.push_back(std::move(*it));
  live_.erase(it);
}

void Guis::collect() {
  // The orphans are gathered first because destroy() erases from live_, which would invalidate the
  // loop over it. A GUI with book 0 is passed over and stays until destroy() or clear().
  std::vector<Gui*> orphans;
  for (auto& gui : live_)
    if (gui->book() && !parts_.books.find(gui->book())) orphans.push_back(gui.get());
  for (Gui* gui : orphans) destroy(*gui);
  ending_.clear();
}

Gui* Guis::front() {
  auto& sessions = parts_.books.sessions();
  for (auto session = sessions.rbegin(); session != sessions.rend(); ++session)
    for (auto book = session->books.rbegin(); book != session->books.rend(); ++book) {
      // live_ is in order of creation, also after a load, so the last match is the newest shown
      // GUI of this book.
      Gui* newest = nullptr;
      for (auto& gui : live_)
        if (gui->book() == *book && gui->shown()) newest = gui.get();
      if (newest) return newest;
    }
  return nullptr;
}

void Gui::save(StateWriter& out) const {
  out.u32(book_);
  out.i32(module_);
  out.u32(record_);
  out.u32(displayObject_);
  out.u32(descriptor_);
  out.boolean(shown_);
  saveOwn(out);
}

Gui::Saved Gui::loadSaved(StateReader& in, const Heap& firmwareRam) {
  Saved saved;
  saved.book = in.u32();
  saved.module = in.i32();
  saved.record = in.u32();
  saved.displayObject = in.u32();
  saved.descriptor = in.u32();
  saved.shown = in.boolean();
  // Checked before a GUI is built on these addresses: drawMethod() and the destructor use them
  // without a check of their own.
  for (uint32_t record : {saved.record, saved.displayObject, saved.descriptor}) {
    const HeapBlock* block = firmwareRam.find(record);
    if (!block || block->size < kRecordSize) in.fail("a GUI's records are not in firmware RAM");
  }
  return saved;
}

void Guis::save(StateWriter& out) const {
  out.begin("guis");
  out.count(live_.size());
  for (const auto& gui : live_) {
    out.text(gui->kind());
    gui->save(out);
  }
  out.end();
}

void Guis::load(StateReader& in, const Maker& make) {
  // The GUIs there were are gone already (clear): destroyed now, they would let go of records in
  // the firmware RAM just loaded.
  if (!live_.empty() || !ending_.empty()) throw std::logic_error("GUIs are loaded only after clear()");
  in.begin("guis");
  for (size_t n = in.count(25); n > 0; --n) {
    std::string kind = in.text();
    Gui::Saved saved = Gui::loadSaved(in, parts_.firmwareRam);
    std::unique_ptr<Gui> gui = make(kind, saved, in);
    if (!gui) in.fail("a GUI of an unknown kind: " + kind);
    live_.push_back(std::move(gui));
  }
  in.end();
}

void Guis::clear() {
  ending_.clear();
  live_.clear();
}

}  // namespace fw

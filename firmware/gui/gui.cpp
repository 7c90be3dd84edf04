#include "firmware/gui/gui.h"

#include <algorithm>

#include "firmware/resources/books.h"
#include "firmware/kernel/phone.h"

namespace fw {

namespace {
constexpr uint32_t kRecordSize = 32;
constexpr uint32_t kDrawMethodOffset = 4;  // in the descriptor
}  // namespace

Gui::Gui(Phone& phone, uint32_t book, ModuleId module) : phone_(phone), book_(book), module_(module) {
  record_ = phone_.allocRecord(kRecordSize);
  displayObject_ = phone_.allocRecord(kRecordSize);
  descriptor_ = phone_.allocRecord(kRecordSize);
  auto& memory = phone_.memory();
  memory.write32(record_, displayObject_);
  memory.write32(displayObject_, descriptor_);
  if (book_) memory.write32(book_ + kBookGuiOffset, record_);
}

Gui::~Gui() {
  auto& memory = phone_.memory();
  // A book that still exists no longer points to a GUI that is gone.
  if (book_ && phone_.books().find(book_) && memory.read32(book_ + kBookGuiOffset) == record_)
    memory.write32(book_ + kBookGuiOffset, 0);
  auto& ram = phone_.firmwareRam();
  ram.release(descriptor_);
  ram.release(displayObject_);
  ram.release(record_);
}

uint32_t Gui::drawMethod() const { return phone_.memory().read32(descriptor_ + kDrawMethodOffset); }

void Gui::setDrawMethod(uint32_t function) {
  phone_.memory().write32(descriptor_ + kDrawMethodOffset, function);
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
  ending_.push_back(std::move(*it));
  live_.erase(it);
}

void Guis::collect() {
  std::vector<Gui*> orphans;
  for (auto& gui : live_)
    if (gui->book() && !phone_.books().find(gui->book())) orphans.push_back(gui.get());
  for (Gui* gui : orphans) destroy(*gui);
  ending_.clear();
}

Gui* Guis::front() {
  auto& sessions = phone_.books().sessions();
  for (auto session = sessions.rbegin(); session != sessions.rend(); ++session)
    for (auto book = session->books.rbegin(); book != session->books.rend(); ++book) {
      Gui* newest = nullptr;
      for (auto& gui : live_)
        if (gui->book() == *book && gui->shown()) newest = gui.get();
      if (newest) return newest;
    }
  return nullptr;
}

}  // namespace fw

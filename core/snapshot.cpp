// The snapshot: what a user or the firmware sees at one moment, gathered from the phone's parts.
#include "core/phone_core.h"

#include "firmware/apps/builtins.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/list_menu.h"
#include "firmware/gui/screen.h"
#include "firmware/phone.h"

namespace core {
namespace {

std::vector<BoxView> boxesOf(fw::Phone& phone) {
  std::vector<int> open;
  for (const fw::MessageBox* box : phone.boxes().open()) open.push_back(box->id);
  std::vector<BoxView> boxes;
  for (const fw::MessageBox& box : phone.boxes().shown()) {
    std::optional<std::string> owner;
    if (box.owner) {
      fw::Book* book = phone.books().find(box.owner);
      owner = book ? book->name : "?";
    }
    const fw::RegisteredImage* image = phone.images().find(box.icon);
    boxes.push_back({box.id, box.headerText, box.bodyText, box.icon, box.timeout, owner,
                     phone.moduleName(box.module), image ? image->phonePath : "", box.shownAt,
                     std::find(open.begin(), open.end(), box.id) != open.end()});
  }
  return boxes;
}

std::vector<SessionView> sessionsOf(fw::Phone& phone) {
  std::vector<SessionView> sessions;
  for (auto& session : phone.books().sessions()) {
    SessionView view{session.id, session.id == phone.books().standbySession(), {}};
    for (uint32_t record : session.books)
      if (fw::Book* book = phone.books().find(record))
        view.books.push_back({book->name, phone.moduleName(book->owner)});
    sessions.push_back(std::move(view));
  }
  return sessions;
}

std::vector<ModuleView> modulesOf(fw::Phone& phone) {
  std::vector<ModuleView> modules;
  for (fw::Module* module : phone.modules().alive()) {
    fw::ModuleId id = module->id;
    int pending = 0;
    for (fw::Timer* timer : phone.timers().ownedBy(id)) pending += timer->pending();
    int hooks = 0;
    for (auto& hook : phone.hooks().keyHooks()) hooks += hook.owner == id;
    for (auto& [event, list] : phone.hooks().eventHooks())
      for (auto& hook : list) hooks += hook.owner == id;
    uint64_t heapBytes = 0;
    auto blocks = phone.heap().ownedBy(id);
    for (auto& block : blocks) heapBytes += block.size;
    modules.push_back({module->name, module->base(), module->size(), pending, int(blocks.size()),
                       int(phone.texts().ownedBy(id).size()), hooks, int(phone.files().ownedBy(id).size()),
                       heapBytes});
  }
  return modules;
}

std::optional<ListView> listOf(fw::Phone& phone) {
  auto* list = dynamic_cast<fw::ListMenu*>(phone.guis().front());
  if (!list) return std::nullopt;
  ListView view{list->titleText(), {}, {}, list->cursor(), list->count(), {}, {}, {}, list->optionsOpen(),
                list->optionsOpen() ? list->optionLabels() : std::vector<std::u16string>{}};
  for (int i = 0; i < list->count(); i++) {
    view.items.push_back(list->itemText(i));
    view.seconds.push_back(list->itemText(i, true));
  }
  auto keys = list->softKeys();
  view.leftSoftKey = keys.left;
  view.middleSoftKey = keys.middle;
  view.rightSoftKey = keys.right;
  return view;
}

}  // namespace

int Snapshot::level(fw::Device device) const {
  switch (device) {
    case fw::Device::Vibrator: return vibrator;
    case fw::Device::Torch: return torch;
    case fw::Device::Backlight: return backlight;
  }
  return 0;
}

bool Snapshot::showsText(std::u16string_view text) const {
  for (auto& drawn : this->drawn) {
    if (drawn.iconLine) continue;
    if (std::u16string_view(drawn.units).find(text) != std::u16string_view::npos) return true;
    if (std::u16string_view(drawn.shown).find(text) != std::u16string_view::npos) return true;
  }
  return false;
}

Snapshot PhoneCore::snapshot() {
  fw::Phone& p = *phone_;
  const fw::Hardware& hw = p.hardware();
  auto& apps = p.apps();
  auto& media = apps.media();
  Snapshot s{};
  s.now = p.now();
  s.poweredOn = p.poweredOn();
  s.vibrator = hw.level(fw::Device::Vibrator);
  s.torch = hw.torch;
  s.backlight = hw.backlight;
  s.battery = hw.battery;
  s.keyLocked = hw.keyLocked;
  s.silent = hw.soundProfile != 0;
  s.missedEvents = hw.missedEvents;
  if (auto at = apps.state().cellRecord())
    for (uint32_t i = 0; i < fw::apps::PhoneState::kCellRecordSize; i++) s.cell.push_back(p.memory().read8(*at + i));
  s.powerMenuOpen = p.keys().powerMenuOpen();
  s.powerMenuCursor = p.keys().powerMenuCursor();
  s.screensaverUp = apps.screensaver().up();
  s.clock = apps.clock().at(p.now());
  s.dateFormat = apps.clock().dateFormat;
  s.timeFormat = apps.clock().timeFormat;
  s.audio = media.audioBook() != 0;
  s.video = media.videoBook() != 0;
  s.radio = media.radioBook() ? media.frequency() : 0;
  s.boxes = boxesOf(p);
  s.sessions = sessionsOf(p);
  s.modules = modulesOf(p);
  for (auto& drawn : p.screen().drawn()) s.drawn.push_back({drawn.units, p.screen().asShown(drawn.units), drawn.iconLine});
  s.list = listOf(p);
  s.stats = stats();
  s.faultLog = p.faultLog();
  return s;
}

CoreStats PhoneCore::stats() {
  fw::Phone& p = *phone_;
  return {p.stats().servicesCalled, p.stats().leaks,           p.stats().faults,
          p.heap().usedBytes(),     p.heap().peakUsed(),       p.firmwareRam().usedBytes(),
          p.texts().count(),        p.screen().repaints(),     p.screen().changes()};
}

}  // namespace core

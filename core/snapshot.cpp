// The snapshot: what a user or the firmware sees at one moment, gathered from the phone's parts.
#include "core/phone_core.h"

#include "firmware/apps/builtins.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/list_menu.h"
#include "firmware/gui/screen.h"
#include "firmware/phone.h"
#include "firmware/logic/hex.h"

#include <map>

namespace core {
namespace {

// Lists the boxes of shown() in their order; the last field tells whether a box's id is also among
// those of open().
std::vector<BoxView> boxesOf(fw::Phone& phone) {
  std::vector<int> open;
  for (const fw::MessageBox* box : phone.boxes().open()) open.push_back(box->id);
  std::vector<BoxView> boxes;
  for (const fw::MessageBox& box : phone.boxes().shown()) {
    std::optional<std::string> owner;
    // No owner leaves this empty, while "?" stands for an owner whose book is no longer found.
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
    // A record without a book is left out, so a session may list fewer books than it has records.
    for (uint32_t record : session.books)
      if (fw::Book* book = phone.books().find(record))
        view.books.push_back({book->name, phone.moduleName(book->owner)});
    sessions.push_back(std::move(view));
  }
  return sessions;
}

// The map goes by name and the stable sort keeps that order among equal counts: b 5, a 5, c 9
// comes out as c, a, b. Zero counts are dropped.
std::vector<Counted> mostFirst(const std::map<std::string, uint64_t>& counts) {
  std::vector<Counted> list;
  for (auto& [name, count] : counts)
    if (count) list.push_back({name, count});
  std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.count > b.count; });
  return list;
}

// The index in perNumber is the service number. Numbers registered under one name are added
// together, and one without a registered service goes by its hex number.
std::vector<Counted> byService(fw::Phone& phone, const std::vector<uint64_t>& perNumber) {
  std::map<std::string, uint64_t> counts;
  for (uint32_t number = 0; number < perNumber.size(); ++number) {
    if (!perNumber[number]) continue;
    const fw::ServiceInfo* service = phone.registry().find(number);
    counts[service ? service->name : fw::hex32(number)] += perNumber[number];
  }
  return mostFirst(counts);
}

// Instructions by function: each translated block counted in the function its start lies in.
std::vector<Counted> byFunction(const fw::Module& module, const std::unordered_map<uint32_t, uint64_t>& blocks) {
  std::map<std::string, uint64_t> counts;
  for (auto& [address, count] : blocks)
    if (module.contains(address)) {
      // The description is a name with an offset after '+', cut off here so that blocks at
      // "draw+0x10" and "draw+0x40" both count for "draw". Without a '+', find answers npos and
      // the whole name stays.
      std::string name = module.image.describe(address);
      counts[name.substr(0, name.find('+'))] += count;
    }
  return mostFirst(counts);
}

// The counts of timers, hooks, heap blocks, texts, files and books are asked of their managers by
// the module's id at each call; instructions and service calls are kept in the module itself.
ModuleView moduleOf(fw::Phone& phone, fw::Module& module) {
  fw::ModuleId id = module.id;
  ModuleView view;
  view.name = module.name;
  view.base = module.base();
  view.size = module.size();
  view.id = id;
  view.path = module.path;
  view.alive = module.alive;
  // The conditional picks one of two counters, and the increment goes to the one picked.
  for (fw::Timer* timer : phone.timers().ownedBy(id)) ++(timer->pending() ? view.pendingTimers : view.dormantTimers);
  // Each comparison adds 0 or 1; key hooks here and event hooks below go into one sum.
  for (auto& hook : phone.hooks().keyHooks()) view.hooks += hook.owner == id;
  for (auto& [event, list] : phone.hooks().eventHooks())
    for (auto& hook : list) view.hooks += hook.owner == id;
  auto blocks = phone.heap().ownedBy(id);
  for (auto& block : blocks) view.heapBytes += block.size;
  view.heapBlocks = int(blocks.size());
  view.texts = int(phone.texts().ownedBy(id).size());
  view.openFiles = int(phone.files().ownedBy(id).size());
  view.books = int(phone.books().ownedBy(id).size());
  view.instructions = module.instructions;
  view.servicesCalled = module.servicesCalled;
  view.calls = byService(phone, module.serviceCalls);
  // Without profiling both lists stay empty, which does not mean that nothing ran.
  if (phone.profiling()) {
    view.serviceNanos = byService(phone, module.serviceNanos);
    // The CPU's table goes by address alone, so it speaks for a module only while that is loaded;
    // an unloaded one has its own blocks.
    view.functions = byFunction(module, module.alive ? phone.cpu().blockCounts() : module.profiledBlocks);
  }
  return view;
}

// Only the front GUI is looked at: a list behind another GUI gives nullopt, as does having no
// front GUI, since a dynamic_cast of null is null.
std::optional<ListView> listOf(fw::Phone& phone) {
  auto* list = dynamic_cast<fw::ListMenu*>(phone.guis().front());
  if (!list) return std::nullopt;
  // The values go by position and must follow ListView's field order. The empty ones are filled
  // below, and option labels are asked for only while the options are open.
  ListView view{list->titleText(), {}, {}, list->cursor(), list->count(), {}, {}, {}, list->optionsOpen(),
                list->optionsOpen() ? list->optionLabels() : std::vector<std::u16string>{}};
  for (int i = 0; i < list->count(); i++) {
    // Both texts are added for every row, so items and seconds stay in step: index i is the same
    // row in each.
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

std::vector<ModuleView> PhoneCore::modules(bool unloaded) {
  std::vector<ModuleView> list;
  for (fw::Module* module : unloaded ? phone_->modules().all() : phone_->modules().alive())
    list.push_back(moduleOf(*phone_, *module));
  return list;
}

// The return after the switch is reached only by a value that is none of the three devices.
int Snapshot::level(fw::Device device) const {
  switch (device) {
    case fw::Device::Vibrator: return vibrator;
    case fw::Device::Torch: return torch;
    case fw::Device::Backlight: return backlight;
  }
  return 0;
}

// Each drawn piece is searched by itself, so a text split over two pieces is not found. A match in
// either the drawn units or their shown form will do, and an empty text matches any piece that is
// not an icon line.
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
  // Value-initialised, so what is not set below stays zero or empty, such as the cell bytes when
  // there is no cell record.
  Snapshot s{};
  s.now = p.now();
  s.poweredOn = p.poweredOn();
  s.vibrator = hw.level(fw::Device::Vibrator);
  s.torch = hw.torch;
  s.backlight = hw.backlight;
  s.battery = hw.battery;
  s.keyLocked = hw.keyLocked;
  // Every sound profile but 0 counts as silent.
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
  // The frequency is taken only while there is a radio book; 0 means no radio.
  s.radio = media.radioBook() ? media.frequency() : 0;
  s.boxes = boxesOf(p);
  s.sessions = sessionsOf(p);
  s.modules = modules();
  // Both forms are kept because showsText searches both.
  for (auto& drawn : p.screen().drawn()) s.drawn.push_back({drawn.units, p.screen().asShown(drawn.units), drawn.iconLine});
  s.list = listOf(p);
  s.stats = stats();
  s.faultLog = p.faultLog();
  return s;
}

// Filled by position: a field added to CoreStats or moved there needs the same change here.
CoreStats PhoneCore::stats() {
  fw::Phone& p = *phone_;
  return {p.stats().servicesCalled, p.stats().leaks,           p.stats().faults,
          p.heap().usedBytes(),     p.heap().peakUsed(),       p.firmwareRam().usedBytes(),
          p.texts().count(),        p.screen().repaints(),     p.screen().changes()};
}

}  // namespace core

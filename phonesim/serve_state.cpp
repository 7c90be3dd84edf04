// What the page sees of the phone: the picture, the hardware, boxes, books and sessions, and
// the events that tell it what changed.
#include <filesystem>

#include "firmware/display/display.h"
#include "firmware/screen/screen.h"
#include "firmware/text_units.h"
#include "phonesim/serve_session.h"

namespace phonesim::serve {
namespace {

namespace display = fw::display;

constexpr uint64_t kTimelineMs = 30000;
constexpr const char* kApplets[] = {"Noctavo", "Grinzap", "Lumora", "Buzzlet", "Orvane"};

std::string base64(std::string_view bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) chunk |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) chunk |= uint8_t(bytes[i + 2]);
    out += digits[chunk >> 18 & 63];
    out += digits[chunk >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[chunk >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
  }
  return out;
}

// A text as the display shows it: units 0x80-0xFF as the profile's glyphs, icons left out.
std::string shownText(fw::Phone& phone, uint32_t textId) {
  auto units = phone.texts().units(textId);
  auto mode = phone.profile().latin1Glyphs ? display::HighUnits::Latin1 : display::HighUnits::Cp1251;
  std::u16string shown;
  for (char16_t unit : units) shown += char16_t(display::unitToCodePoint(uint16_t(unit), mode));
  return fw::unitsToUtf8(shown);
}

const char* profileName(int soundProfile) { return soundProfile ? "silent" : "normal"; }

}  // namespace

// An empty input brings the screen up to date with what the firmware draws itself (the clock
// on standby), as a screenshot does.
void PhoneSession::refreshFrame() {
  phone().input([] {});
  uint64_t changes = phone().screen().changes();
  if (changes == screenChanges_) return;
  screenChanges_ = changes;
  frameSeq_++;
  pngStale_ = true;
  frameUnsent_ = true;
}

const std::string& PhoneSession::screenPng() {
  refreshFrame();
  if (pngStale_) {
    auto bytes = phone().screen().png();
    png_.assign(bytes.begin(), bytes.end());
    pngStale_ = false;
  }
  return png_;
}

fw::Json PhoneSession::stateWithoutTime() {
  fw::Phone& p = phone();
  auto& hw = p.hardware();
  fw::Json boxes = fw::Json::array();
  for (const fw::MessageBox* box : p.boxesOpen()) {
    fw::Book* owner = box->owner ? p.books().find(box->owner) : nullptr;
    boxes.push_back({{"id", box->id},
                     {"header", shownText(p, box->header)},
                     {"text", shownText(p, box->body)},
                     {"icon", box->icon},
                     {"timeout", box->timeout},
                     {"owner", owner ? fw::Json(owner->name) : fw::Json(nullptr)}});
  }
  fw::Json sessions = fw::Json::array();
  for (auto& session : p.books().sessions()) {
    fw::Json books = fw::Json::array();
    for (uint32_t record : session.books)
      if (fw::Book* book = p.books().find(record))
        books.push_back({{"name", book->name}, {"module", p.moduleName(book->owner)}});
    sessions.push_back({{"id", session.id}, {"standby", session.id == p.books().standbySession()}, {"books", books}});
  }
  fw::Json modules = fw::Json::array();
  for (fw::Module* module : p.modules().alive()) modules.push_back(module->name);
  return {{"power", p.poweredOn()},
          {"speed", pace_.speed()},
          {"paused", pace_.paused()},
          {"vibrator", hw.level(fw::Device::Vibrator)},
          {"torch", hw.torch},
          {"backlight", hw.backlight},
          {"battery", {{"percent", hw.battery.percent}, {"current", hw.battery.current},
                       {"temperature", hw.battery.temperature}, {"charging", hw.battery.charging}}},
          {"keyLocked", hw.keyLocked},
          {"profile", profileName(hw.soundProfile)},
          {"missedEvents", hw.missedEvents},
          {"powerMenu", p.powerMenuOpen()},
          {"boxes", boxes},
          {"sessions", sessions},
          {"modules", modules}};
}

fw::Json PhoneSession::state() {
  fw::Json s = stateWithoutTime();
  s["now"] = phone().now();
  return s;
}

fw::Json PhoneSession::levelChanges(size_t from, uint64_t since) {
  fw::Json changes = fw::Json::array();
  auto& all = phone().hardware().timeline;
  for (size_t i = from; i < all.size(); i++)
    if (all[i].t >= since) changes.push_back({{"t", all[i].t}, {"device", fw::deviceName(all[i].device)}, {"level", all[i].level}});
  return changes;
}

void PhoneSession::publish(EventHub& hub) {
  refreshFrame();
  if (frameUnsent_) {  // a stream opened later starts with the frame anyway
    if (hub.listening()) hub.publishFrame({{"seq", frameSeq_}, {"t", phone().now()}, {"png", base64(screenPng())}});
    frameUnsent_ = false;
  }
  fw::Json s = stateWithoutTime();
  if (s != lastState_) {
    lastState_ = s;
    s["now"] = phone().now();
    hub.publish("state", s);
  }
  if (phone().hardware().timeline.size() > timelineSent_) {
    hub.publish("levels", {{"now", phone().now()}, {"changes", levelChanges(timelineSent_, 0)}});
    timelineSent_ = phone().hardware().timeline.size();
  }
  if (!traceBatch_.empty() || traceDropped_) {
    hub.publish("trace", {{"records", traceBatch_}, {"dropped", traceDropped_}});
    traceBatch_ = fw::Json::array();
    traceDropped_ = 0;
  }
}

std::shared_ptr<EventStream> PhoneSession::openStream(EventHub& hub) {
  publish(hub);
  fw::Phone& p = phone();
  fw::Json applets = fw::Json::array();
  std::error_code error;
  for (const char* name : kApplets)
    if (std::filesystem::exists(runner_.appletPath(name), error)) applets.push_back(name);
  fw::Json hello = {{"width", p.profile().width},   {"height", p.profile().height},
                    {"longPressMs", p.profile().longPressMs}, {"applets", applets},
                    {"now", p.now()}};
  uint64_t now = p.now(), since = now > kTimelineMs ? now - kTimelineMs : 0;
  // The levels as they stood when the window begins, then the changes inside it.
  const fw::Hardware untouched;
  fw::Json start;
  for (auto device : {fw::Device::Vibrator, fw::Device::Torch, fw::Device::Backlight})
    start[fw::deviceName(device)] = untouched.level(device);
  for (auto& change : p.hardware().timeline)
    if (change.t < since) start[fw::deviceName(change.device)] = change.level;
  fw::Json changes = levelChanges(0, since);
  return hub.open({sseMessage("hello", hello),
                   sseMessage("frame", {{"seq", frameSeq_}, {"t", now}, {"png", base64(screenPng())}}),
                   sseMessage("state", state()),
                   sseMessage("levels", {{"now", now}, {"since", since}, {"start", start}, {"changes", changes}})});
}

}  // namespace phonesim::serve

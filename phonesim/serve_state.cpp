// What the page sees of the phone: the picture, the hardware, boxes, books and sessions, and
// the events that tell it what changed.
#include <filesystem>

#include "firmware/apps/builtins.h"
#include "firmware/display/display.h"
#include "firmware/screen/screen.h"
#include "firmware/text_units.h"
#include "phonesim/serve_session.h"

namespace phonesim::serve {
namespace {

namespace display = fw::display;

// Turns the phone's present condition into JSON, base64 and PNG, and sends the page what differs
// from last time. Publishing refreshes the picture, compares a state without its time against the
// one sent before, then sends new levels, faults, the file list and trace records. A new stream
// instead gets a full welcome, right after a publish for the streams already open. Both paths rest
// on the session's marks of what has gone out, which have no lock here, so they belong on one
// thread.
constexpr uint64_t kTimelineMs = fw::LevelTimeline::kDefaultWindowMs;  // what the page shows

std::string base64(std::string_view bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Going through uint8_t keeps a byte of 0x80 or more from being sign-extended over its
    // neighbours' bits. A last group of one byte gives two digits and "==", one of two bytes three
    // digits and "=".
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

// A frame for the page as its event: the display as the person sees it (backlight included),
// RGB bytes in base64. Raw pixels cost next to nothing to make or to draw, which is what
// key-to-display time wants; the text is put together directly, base64 needing no escapes.
std::string frameEvent(fw::Phone& phone, uint64_t seq) {
  display::Framebuffer shown = phone.screen().shown();
  std::string rgb;
  rgb.reserve(shown.pixels().size() * 3);
  for (display::Argb p : shown.pixels()) rgb += {char(p >> 16 & 0xFF), char(p >> 8 & 0xFF), char(p & 0xFF)};
  return "event: frame\ndata: {\"seq\":" + std::to_string(seq) + ",\"t\":" + std::to_string(phone.now()) +
         ",\"width\":" + std::to_string(shown.width()) + ",\"height\":" + std::to_string(shown.height()) +
         ",\"rgb\":\"" + base64(rgb) + "\"}\n\n";
}

const char* profileName(int soundProfile) { return soundProfile ? "silent" : "normal"; }

std::string dateFormatName(uint8_t code) {
  for (auto& format : fw::apps::dateFormats())
    if (format.code == code) return format.name;
  // A code that is not in the table still gives a string, its number.
  return std::to_string(code);
}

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
          {"screensaver", p.apps().screensaver().up()},
          {"dateFormat", dateFormatName(p.apps().clock().dateFormat)},
          {"timeFormat", p.apps().clock().timeFormat == fw::apps::kTime12h ? "12h" : "24h"},
          {"audio", p.apps().media().audioBook() != 0},
          {"radio", p.apps().media().radioBook() ? p.apps().media().frequency() : 0},
          {"video", p.apps().media().videoBook() != 0},
          {"boxes", boxes},
          {"sessions", sessions},
          {"modules", modules}};
}

fw::Json PhoneSession::state() {
  fw::Json s = stateWithoutTime();
  addTime(s);
  return s;
}

// The virtual time and the phone's clock at that time; the page counts on from them.
void PhoneSession::addTime(fw::Json& s) {
  auto at = phone().apps().clock().at(phone().now());
  s["now"] = phone().now();
  s["clock"] = {{"year", at.year}, {"month", at.month}, {"day", at.day},
                {"hour", at.hour}, {"minute", at.minute}, {"second", at.second}};
}

fw::Json PhoneSession::levelChanges(uint64_t from, uint64_t since) {
  fw::Json changes = fw::Json::array();
  const fw::LevelTimeline& timeline = phone().hardware().timeline;
  // The newest changes are at the end: walk back to the first one wanted.
  auto first = timeline.changes().end();
  uint64_t number = timeline.added();
  while (first != timeline.changes().begin() && number > from && std::prev(first)->t >= since) {
    --first;
    --number;
  }
  for (auto it = first; it != timeline.changes().end(); ++it)
    changes.push_back({{"t", it->t}, {"device", fw::deviceName(it->device)}, {"level", it->level}});
  return changes;
}

void PhoneSession::publish(EventHub& hub) {
  refreshFrame();
  if (frameUnsent_) {  // a stream opened later starts with the frame anyway
    if (hub.listening()) hub.publishFrame(frameEvent(phone(), frameSeq_));
    frameUnsent_ = false;
  }
  fw::Json s = stateWithoutTime();
  if (s != lastState_) {
    lastState_ = s;
    addTime(s);
    hub.publish("state", s);
  }
  if (phone().hardware().timeline.added() > timelineSent_) {
    hub.publish("levels", {{"now", phone().now()}, {"changes", levelChanges(timelineSent_, 0)}});
    timelineSent_ = phone().hardware().timeline.added();
  }
  followPage(hub.listening());
  if (!traceBatch_.empty() || traceDropped_) {
    hub.publish("trace", {{"records", traceBatch_}, {"dropped", traceDropped_}});
    traceBatch_ = fw::Json::array();
    traceDropped_ = 0;
  }
}

std::shared_ptr<EventStream> PhoneSession::openStream(EventHub& hub) {
  // Publishing first brings the marks up to now, so the welcome covers everything so far and the
  // new stream's next events carry only later changes.
  publish(hub);
  return hub.open(welcome());
}

std::vector<std::string> PhoneSession::welcome() {
  refreshFrame();
  fw::Phone& p = phone();
  fw::Json applets = fw::Json::array();
  for (auto& applet : applets_)
    applets.push_back({{"name", applet.name}, {"about", applet.about}, {"howto", applet.howto}});
  fw::Json dateFormats = fw::Json::array();
  for (auto& format : fw::apps::dateFormats()) dateFormats.push_back({{"name", format.name}, {"example", format.example}});
  fw::Json hello = {{"width", p.profile().width},   {"height", p.profile().height},
                    {"longPressMs", p.profile().longPressMs}, {"applets", applets},
                    {"dateFormats", dateFormats},
                    {"now", p.now()}};
  uint64_t now = p.now(), since = now > kTimelineMs ? now - kTimelineMs : 0;
  // The levels as they stood when the window begins, then the changes inside it.
  const fw::Hardware untouched;
  const fw::LevelTimeline& timeline = p.hardware().timeline;
  fw::Json start;
  for (auto device : {fw::Device::Vibrator, fw::Device::Torch, fw::Device::Backlight})
    start[fw::deviceName(device)] = timeline.droppedLevel(device).value_or(untouched.level(device));
  for (auto& change : timeline.changes()) {
    if (change.t >= since) break;
    start[fw::deviceName(change.device)] = change.level;
  }
  fw::Json changes = levelChanges(0, since);
  return {sseMessage("hello", hello), frameEvent(p, frameSeq_), sseMessage("state", state()),
          sseMessage("levels", {{"now", now}, {"since", since}, {"start", start}, {"changes", changes}})};
}

}  // namespace phonesim::serve

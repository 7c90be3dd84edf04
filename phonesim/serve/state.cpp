// What the page sees of the phone: the picture, the hardware, boxes, books and sessions, and
// the events that tell it what changed.
#include <filesystem>

#include "phonesim/serve/http.h"
#include "phonesim/serve/session.h"

namespace phonesim::serve {
namespace {

constexpr uint64_t kTimelineMs = fw::LevelTimeline::kDefaultWindowMs;  // what the page shows
constexpr size_t kFaultHistory = 50;  // faults a page opened later still hears of

// Packs three bytes at a time into a 24-bit chunk and cuts it into four 6-bit digits; bytes
// missing at the end leave zero bits and turn into '=' signs. The single byte "M" (0x4D) makes the
// chunk 0x4D0000, digits 19, 16 and two pads: "TQ==". Empty input gives an empty string.
std::string base64(std::string_view bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each group of three bytes, a part group counting as whole: 4 bytes give 6
  // / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Through uint8_t first, since char may be signed: a byte of 0x80 or more would otherwise
    // spread its sign bit over the rest of the chunk.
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

// A frame for the page as its event: the display as the person sees it (backlight included),
// RGB bytes in base64. Raw pixels cost next to nothing to make or to draw, which is what
// key-to-display time wants; the text is put together directly, base64 needing no escapes.
std::string frameEvent(core::PhoneCore& phone, uint64_t seq) {
  core::Frame shown = phone.shown();
  std::string rgb;
  rgb.reserve(shown.argb.size() * 3);
  // The top byte of each pixel, alpha, is left out; the rest goes out in the order red, green,
  // blue.
  for (uint32_t p : shown.argb) rgb += {char(p >> 16 & 0xFF), char(p >> 8 & 0xFF), char(p & 0xFF)};
  return "event: frame\ndata: {\"seq\":" + std::to_string(seq) + ",\"t\":" + std::to_string(phone.now()) +
         ",\"width\":" + std::to_string(shown.width) + ",\"height\":" + std::to_string(shown.height) +
         ",\"rgb\":\"" + base64(rgb) + "\"}\n\n";
}

// A code that no known format has comes back as its decimal number, so the state still says
// something about it.
std::string dateFormatName(uint8_t code) {
  for (auto& format : fw::apps::dateFormats())
    if (format.code == code) return format.name;
  return std::to_string(code);
}

}  // namespace

// An empty input brings the screen up to date with what the firmware draws itself (the clock
// on standby), as a screenshot does.
void PhoneSession::refreshFrame() {
  phone().refresh();
  uint64_t changes = phone().screenChanges();
  // The same count as at the last look means the same picture: the frame keeps its number, the PNG
  // stays good and the recording gets no duplicate frame.
  if (changes == screenChanges_) return;
  screenChanges_ = changes;
  frameSeq_++;
  pngStale_ = true;
  // Stays set until publish clears it, so a change first noticed by a screenshot or by a new
  // stream's welcome still reaches the streams already open.
  frameUnsent_ = true;
  if (recording_) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now() - recordingSince_);
    recording_->add(phone().shown().argb, uint64_t(ms.count()));
  }
}

const std::string& PhoneSession::screenPng() {
  refreshFrame();
  // The PNG is encoded only when one is asked for after a change; further requests for the same
  // picture get the kept bytes.
  if (pngStale_) {
    auto bytes = phone().png();
    png_.assign(bytes.begin(), bytes.end());
    pngStale_ = false;
  }
  return png_;
}

// The time is left out so that publish can compare two states: with it in, every tick of the clock
// would look like a change.
fw::Json PhoneSession::stateWithoutTime(const core::Snapshot& now) {
  core::PhoneCore& p = phone();
  fw::Json boxes = fw::Json::array();
  for (const core::BoxView& box : now.boxes) {
    if (!box.open) continue;
    // An owner given as "?" is sent as null, just like a box that has no owner.
    bool ownerGone = box.owner && *box.owner == "?";
    boxes.push_back({{"id", box.id},
                     {"header", fw::unitsToUtf8(p.asShown(box.header))},
                     {"text", fw::unitsToUtf8(p.asShown(box.body))},
                     {"icon", box.icon},
                     {"timeout", box.timeout},
                     {"owner", box.owner && !ownerGone ? fw::Json(*box.owner) : fw::Json(nullptr)}});
  }
  fw::Json sessions = fw::Json::array();
  for (auto& session : now.sessions) {
    fw::Json books = fw::Json::array();
    for (auto& book : session.books) books.push_back({{"name", book.name}, {"module", book.module}});
    sessions.push_back({{"id", session.id}, {"standby", session.standby}, {"books", books}});
  }
  fw::Json modules = fw::Json::array();
  for (auto& module : now.modules) modules.push_back(module.name);
  fw::Json cell = now.cell.empty() ? fw::Json(nullptr) : fw::Json(now.cell);
  return {{"power", now.poweredOn},
          {"speed", pace_.speed()},
          {"paused", pace_.paused()},
          {"vibrator", now.vibrator},
          {"torch", now.torch},
          {"backlight", now.backlight},
          {"battery", {{"percent", now.battery.percent}, {"current", now.battery.current},
                       {"temperature", now.battery.temperature}, {"charging", now.battery.charging}}},
          {"keyLocked", now.keyLocked},
          {"profile", now.silent ? "silent" : "normal"},
          {"missedEvents", now.missedEvents},
          {"cell", cell},
          {"powerMenu", now.powerMenuOpen},
          {"screensaver", now.screensaverUp},
          {"menu", now.list ? fw::Json(fw::unitsToUtf8(p.asShown(now.list->title))) : fw::Json(nullptr)},
          {"dateFormat", dateFormatName(now.dateFormat)},
          {"timeFormat", now.timeFormat == fw::apps::kTime12h ? "12h" : "24h"},
          {"audio", now.audio},
          {"radio", now.radio},
          {"video", now.video},
          {"recording", recording_ != nullptr},
          {"recordingOwner", recording_ ? fw::Json(recordingOwner_) : fw::Json(nullptr)},
          {"recordingEndedBy", recording_ || recordingEndedBy_.empty() ? fw::Json(nullptr) : fw::Json(recordingEndedBy_)},
          {"boxes", boxes},
          {"sessions", sessions},
          {"modules", modules},
          {"held", held_}};
}

fw::Json PhoneSession::state() {
  core::Snapshot now = phone().snapshot();
  fw::Json s = stateWithoutTime(now);
  // The time comes from the same snapshot as the rest, so the two belong to one moment.
  addTime(s, now);
  return s;
}

// The virtual time and the phone's clock at that time; the page counts on from them.
void PhoneSession::addTime(fw::Json& s, const core::Snapshot& now) {
  const auto& at = now.clock;
  s["now"] = now.now;
  s["clock"] = {{"year", at.year}, {"month", at.month}, {"day", at.day},
                {"hour", at.hour}, {"minute", at.minute}, {"second", at.second}};
}

fw::Json PhoneSession::levelChanges(uint64_t from, uint64_t since) {
  fw::Json changes = fw::Json::array();
  const fw::LevelTimeline& timeline = phone().levelTimeline();
  // The newest changes are at the end: walk back to the first one wanted.
  auto first = timeline.changes().end();
  uint64_t number = timeline.added();
  // Here number is the index of the change at first, counted over all ever added. With 10 added
  // and from at 7, three steps back bring it to 7 and the last three are sent. The check against
  // begin() comes first, for when fewer are kept than wanted. Stopping at the first change older
  // than since relies on the changes being in time order.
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
    // The event is built only when somebody listens, but the flag is cleared either way.
    if (hub.listening()) hub.publishFrame(frameEvent(phone(), frameSeq_));
    frameUnsent_ = false;
  }
  core::Snapshot now = phone().snapshot();
  fw::Json s = stateWithoutTime(now);
  if (s != lastState_) {
    // Kept before addTime puts the clock in, or the next comparison would always differ.
    lastState_ = s;
    addTime(s, now);
    hub.publish("state", s);
  }
  if (phone().levelTimeline().added() > timelineSent_) {
    // A since of 0 lets every time through: timelineSent_ alone picks out what is new.
    hub.publish("levels", {{"now", phone().now()}, {"changes", levelChanges(timelineSent_, 0)}});
    timelineSent_ = phone().levelTimeline().added();
  }
  for (auto& fault : faults_) {
    hub.publish("fault", fault);
    // Each fault moves from the unsent list to the history that welcome hands out; the 51st pushes
    // out the oldest.
    faultHistory_.push_back(fault);
    if (faultHistory_.size() > kFaultHistory) faultHistory_.pop_front();
  }
  faults_.clear();
  if (filesTouched_) {
    filesTouched_ = false;
    fw::Json list = files();
    // A touched file is only a hint: a write that leaves the list as it was sends nothing.
    if (list != filesSent_) hub.publish("files", list);
    filesSent_ = std::move(list);
  }
  // Comes before the batch goes out, so records gathered while a page was open are still flushed
  // after it closes. For a page that has just opened, the full trace starts from here.
  followPage(hub.listening());
  if (traceBatched_ || traceDropped_) {
    // onTrace has already joined the records with commas as JSON text, so they only need the
    // brackets around them.
    hub.publishText("trace", "{\"records\":[" + traceBatch_ + "],\"dropped\":" + std::to_string(traceDropped_) + "}");
    traceBatch_.clear();
    // Reset together with the text: onTrace leaves out the comma only when the count is 0.
    traceBatched_ = traceDropped_ = 0;
  }
}

std::vector<std::string> PhoneSession::welcome(const fw::Json& travel) {
  refreshFrame();
  core::PhoneCore& p = phone();
  fw::Json applets = appletsJson();
  fw::Json dateFormats = fw::Json::array();
  for (auto& format : fw::apps::dateFormats()) dateFormats.push_back({{"name", format.name}, {"example", format.example}});
  fw::Json hello = {{"width", p.profile().width},   {"height", p.profile().height},
                    {"longPressMs", p.profile().longPressMs}, {"applets", applets},
                    {"dateFormats", dateFormats},
                    {"profile", runner_.options().phoneProfile.empty() ? "standard" : runner_.options().phoneProfile},
                    {"profiles", phoneProfilesJson()},
                    {"faults", fw::Json(faultHistory_)},
                    {"now", p.now()}};
  if (!travel.is_null()) hello["timeline"] = travel;
  // Guards the unsigned subtraction: a phone younger than the window starts at 0 instead of
  // wrapping round to a huge time.
  uint64_t now = p.now(), since = now > kTimelineMs ? now - kTimelineMs : 0;
  // The levels as they stood when the window begins, then the changes inside it.
  const fw::Hardware untouched;
  const fw::LevelTimeline& timeline = p.levelTimeline();
  fw::Json start;
  // Each device starts from the level of its last change dropped from the timeline, or a fresh
  // phone's level if none was; the loop below then applies the kept changes from before the
  // window.
  for (auto device : {fw::Device::Vibrator, fw::Device::Torch, fw::Device::Backlight})
    start[fw::deviceName(device)] = timeline.droppedLevel(device).value_or(untouched.level(device));
  for (auto& change : timeline.changes()) {
    // A change exactly at since belongs to the window, as in levelChanges, so none is counted
    // twice or lost between the two.
    if (change.t >= since) break;
    start[fw::deviceName(change.device)] = change.level;
  }
  fw::Json changes = levelChanges(0, since);
  return {sseMessage("hello", hello), frameEvent(p, frameSeq_), sseMessage("state", state()),
          sseMessage("levels", {{"now", now}, {"since", since}, {"start", start}, {"changes", changes}})};
}

}  // namespace phonesim::serve

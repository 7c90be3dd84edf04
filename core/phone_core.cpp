/*
 * Passes calls on the phone to the firmware's objects and records the inputs among them, so that
 * they can be replayed. An input method first makes an Input, whose constructor stores the time,
 * the instruction count and a closure that repeats the call; when the outermost Input ends, its
 * destructor lets the history consider a keyframe. The nesting is tracked in inputDepth_.
 * beginHistory has to come before the first Input; without it the same methods run and nothing is
 * stored. Methods that just read the phone's state make no Input.
 */
#include "core/phone_core.h"

#include <cctype>
#include <exception>
#include <stdexcept>

#include "core/history.h"

#include "emulator/loader.h"
#include "firmware/apps/builtins.h"
#include "firmware/apps/inactivity.h"
#include "firmware/gui/screen.h"
#include "firmware/phone.h"
#include "firmware/logic/files.h"

namespace core {
namespace {

Frame frameOf(const fw::display::Framebuffer& fb) { return {fb.width(), fb.height(), fb.pixels()}; }

}  // namespace

bool isOnOffKeyName(std::string_view word) {
  // Equal length is settled first, so the loop can index both strings with i. Only word is raised
  // to upper case, so kOnOffKeyName has to be in capitals to match.
  if (word.size() != kOnOffKeyName.size()) return false;
  for (size_t i = 0; i < word.size(); i++)
    if (std::toupper(static_cast<unsigned char>(word[i])) != kOnOffKeyName[i]) return false;
  return true;
}

PhoneCore::PhoneCore(fw::Profile profile, std::string folder22)
    : phone_(new fw::Phone(std::move(profile), std::move(folder22))) {}

// Both are owned through plain pointers; history_ is null when no history was begun, and deleting
// null does nothing.
PhoneCore::~PhoneCore() {
  delete history_;
  delete phone_;
}

PhoneCore::Input::Input(PhoneCore& core, std::function<void(PhoneCore&)> replay) : core_(core) {
  // Runs before the input's own work, so the time and count are those at its beginning. The depth
  // is read before it is raised: 0 means an outermost input, and 1 or more sets the record's
  // during flag, for an input made while another is still running.
  if (core.history_)
    core.history_->record({core.now(), core.instructionsExecuted(), core.inputDepth_ > 0, std::move(replay)});
  ++core.inputDepth_;
  // Set with or without a history, so that beginHistory can tell that the phone has already been
  // used.
  core.anyInput_ = true;
}

PhoneCore::Input::~Input() {
  // A nested input brings the depth from 2 to 1 and stops there, since the guest is still in the
  // middle of the outer one. While an exception unwinds no keyframe is tried: the input did not
  // finish, and a second exception leaving a destructor would end the program.
  if (--core_.inputDepth_ == 0 && core_.history_ && !std::uncaught_exceptions()) core_.history_->betweenInputs(core_);
}

void PhoneCore::beginHistory() { beginHistory(KeyframeRule{}); }

void PhoneCore::beginHistory(const KeyframeRule& keyframes) {
  // Inputs made before the history would be missing from it, and a replay from the boot would then
  // go another way.
  if (anyInput_) throw std::logic_error("a history begins at the phone's boot");
  // The constructor copies folder 22 at this point, before an input can change its files.
  history_ = new History(profile(), folder22());
  history_->setKeyframes(keyframes);
  // This hook runs at the end of the firmware's own inputs, which are finer than the core's: one
  // wait can note several ends.
  afterInput([this] { history_->noteInputEnd(instructionsExecuted()); });
}

// ---- inputs ----

std::optional<std::string> PhoneCore::start(const std::string& path) {
  // The live phone loads path itself, while the closure names the copy kept by the history, so a
  // later rebuild of the file does not reach a replay. Without a history no copy is made.
  Input in(*this, [kept = history_ ? history_->keepImage(path) : path](PhoneCore& p) { p.start(kept); });
  try {
    phone_->start(path);
    return std::nullopt;
  } catch (const emu::LoadError& e) {
    // The failed start is already recorded, so a replay makes it too. Other exceptions pass on to
    // the caller.
    return e.what();
  }
}

// An input that is made of others calls the firmware itself, not the core's inputs: an input
// made while another runs is a debugger's, made while the guest is held inside that one.
void PhoneCore::down(int key) {
  // The on/off key has calls of its own in the firmware; up makes the same choice, so a press and
  // its release take the same route.
  if (key == kOnOffKey) phone_->keys().powerDown();
  else phone_->keys().down(key);
}

Release PhoneCore::up(int key) {
  if (key == kOnOffKey) return phone_->keys().powerUp();
  return phone_->keys().up(key);
}

void PhoneCore::keyDown(int key) {
  Input in(*this, [=](PhoneCore& p) { p.keyDown(key); });
  down(key);
}

Release PhoneCore::keyUp(int key) {
  Input in(*this, [=](PhoneCore& p) { p.keyUp(key); });
  return up(key);
}

void PhoneCore::press(int key) {
  Input in(*this, [=](PhoneCore& p) { p.press(key); });
  phone_->keys().press(key);
}

void PhoneCore::hold(int key, uint64_t ms) {
  Input in(*this, [=](PhoneCore& p) { p.hold(key, ms); });
  // Uses the private down and up rather than keyDown and keyUp, so holding a key for 800 ms is one
  // record and not three, the inner ones marked as during. The wait is in phone time.
  down(key);
  phone_->wait(ms);
  up(key);
}
void PhoneCore::keyEvent(int key, uint32_t mode) {
  Input in(*this, [=](PhoneCore& p) { p.keyEvent(key, mode); });
  phone_->keys().event(key, mode);
}
void PhoneCore::power(bool longPress) {
  Input in(*this, [=](PhoneCore& p) { p.power(longPress); });
  phone_->keys().power(longPress);
}
void PhoneCore::wait(uint64_t ms) {
  Input in(*this, [=](PhoneCore& p) { p.wait(ms); });
  phone_->wait(ms);
}
bool PhoneCore::about(const std::string& bookName) {
  Input in(*this, [=](PhoneCore& p) { p.about(bookName); });
  return phone_->about(bookName);
}
bool PhoneCore::terminate(const std::string& bookName) {
  Input in(*this, [=](PhoneCore& p) { p.terminate(bookName); });
  return phone_->terminate(bookName);
}
void PhoneCore::setKeyLock(bool on) {
  Input in(*this, [=](PhoneCore& p) { p.setKeyLock(on); });
  phone_->setKeyLock(on);
}

// ---- state commands ----
// A change of state is followed by the repaint that the end of an input gives; an action of
// the firmware's own applications runs as an input.

void PhoneCore::setClock(const fw::apps::DateTime& at) {
  Input in(*this, [=](PhoneCore& p) { p.setClock(at); });
  phone_->apps().setClock(at);
  // The empty input does no work of its own; its end brings the repaint that shows the new clock.
  // The setters below use it in the same way, after the change, since before it the old state
  // would be drawn.
  phone_->input([] {});
}

void PhoneCore::setDateFormat(uint8_t code) {
  Input in(*this, [=](PhoneCore& p) { p.setDateFormat(code); });
  phone_->apps().clock().dateFormat = code;
  phone_->input([] {});
}

void PhoneCore::setTimeFormat(uint8_t code) {
  Input in(*this, [=](PhoneCore& p) { p.setTimeFormat(code); });
  phone_->apps().clock().timeFormat = code;
  phone_->input([] {});
}

void PhoneCore::setBattery(const fw::Battery& battery) {
  Input in(*this, [=](PhoneCore& p) { p.setBattery(battery); });
  phone_->hardware().battery = battery;
  phone_->input([] {});
}

void PhoneCore::setMissedEvents(uint32_t bits) {
  Input in(*this, [=](PhoneCore& p) { p.setMissedEvents(bits); });
  phone_->apps().state().setMissedEvents(bits);
  phone_->input([] {});
}

void PhoneCore::setSilent(bool silent) {
  Input in(*this, [=](PhoneCore& p) { p.setSilent(silent); });
  // Sound profile 1 is the silent one; turning silence off selects profile 0, whatever was set
  // before.
  phone_->hardware().soundProfile = silent ? 1 : 0;
  phone_->input([] {});
}

bool PhoneCore::setCell(std::span<const uint8_t> bytes) {
  // The closure takes a copy because the span's bytes belong to the caller and may be gone when a
  // replay runs.
  Input in(*this, [copy = std::vector<uint8_t>(bytes.begin(), bytes.end())](PhoneCore& p) { p.setCell(copy); });
  bool set = phone_->apps().state().setCell(bytes);
  // The repaint comes whether or not the bytes were accepted; the caller learns which from the
  // result.
  phone_->input([] {});
  return set;
}

int PhoneCore::cellRecordSize() { return fw::apps::PhoneState::kCellRecordSize; }
int PhoneCore::radioPresets() { return fw::apps::MediaPlayers::kPresetCount; }

void PhoneCore::screensaver() {
  Input in(*this, [](PhoneCore& p) { p.screensaver(); });
  // The action runs inside the firmware's input, so the repaint at its end follows without a
  // separate empty one.
  phone_->input([&] { phone_->apps().screensaver().activate(); });
}

void PhoneCore::standby() {
  Input in(*this, [](PhoneCore& p) { p.standby(); });
  // Dismisses the screensaver and nothing more; no running module is stopped here.
  phone_->input([&] { phone_->apps().screensaver().dismiss(); });
}

void PhoneCore::playAudio(const std::u16string& path) {
  Input in(*this, [=](PhoneCore& p) { p.playAudio(path); });
  phone_->input([&] { phone_->apps().media().playAudio(path); });
}

void PhoneCore::stopAudio() {
  Input in(*this, [](PhoneCore& p) { p.stopAudio(); });
  phone_->input([&] { phone_->apps().media().stopAudio(); });
}

void PhoneCore::radioOn(uint16_t frequency) {
  Input in(*this, [=](PhoneCore& p) { p.radioOn(frequency); });
  phone_->input([&] { phone_->apps().media().radioOn(frequency); });
}

void PhoneCore::setRadioPreset(int index, uint16_t frequency, const std::u16string& name) {
  Input in(*this, [=](PhoneCore& p) { p.setRadioPreset(index, frequency, name); });
  phone_->input([&] { phone_->apps().media().setPreset(index, frequency, name); });
}

void PhoneCore::radioOff() {
  Input in(*this, [](PhoneCore& p) { p.radioOff(); });
  phone_->input([&] { phone_->apps().media().radioOff(); });
}

void PhoneCore::startVideo() {
  Input in(*this, [](PhoneCore& p) { p.startVideo(); });
  phone_->input([&] { phone_->apps().media().startVideo(); });
}

void PhoneCore::stopVideo() {
  Input in(*this, [](PhoneCore& p) { p.stopVideo(); });
  phone_->input([&] { phone_->apps().media().stopVideo(); });
}

std::string PhoneCore::writeFile(const std::string& name, std::string_view bytes) {
  // The bytes are kept only while a history records: a file may be large.
  Input in(*this, [=, copy = history_ ? std::string(bytes) : std::string()](PhoneCore& p) { p.writeFile(name, copy); });
  // The name is resolved inside folder 22, and one that leads out of it is refused before anything
  // on the disk is touched.
  auto found = folder22Path(name);
  if (!found) return "file name '" + name + "' leaves folder 22";
  std::filesystem::path path(*found);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // Tests the error and not the call's result, which is also false when the folder is already
  // there.
  if (error) return "cannot make the folder " + path.parent_path().string() + ": " + error.message();
  return fw::replaceFile(path, bytes);
}

void PhoneCore::removeFile(const std::string& name) {
  Input in(*this, [=](PhoneCore& p) { p.removeFile(name); });
  std::error_code error;
  // A refused name, a missing file and a failed removal all pass silently. The call also removes a
  // folder, if it is empty.
  if (auto path = folder22Path(name)) std::filesystem::remove(*path, error);
}

void PhoneCore::inactive() {
  Input in(*this, [](PhoneCore& p) { p.inactive(); });
  phone_->inactivity().sendNow();
}

// ---- observables ----

uint64_t PhoneCore::now() const { return phone_->now(); }
const fw::Profile& PhoneCore::profile() const { return phone_->profile(); }
std::optional<uint64_t> PhoneCore::nextDue() const { return phone_->scheduler().nextDue(); }

void PhoneCore::refresh() {
  Input in(*this, [](PhoneCore& p) { p.refresh(); });
  // Draws what the firmware finds to have changed; repaint below also invalidates the screen
  // first.
  phone_->input([] {});
}

Frame PhoneCore::frame() { return frameOf(phone_->screen().frame()); }
Frame PhoneCore::shown() { return frameOf(phone_->screen().shown()); }
std::vector<uint8_t> PhoneCore::png() { return phone_->screen().png(); }
bool PhoneCore::writePng(const std::string& path) { return phone_->screen().writePng(path); }
uint64_t PhoneCore::screenChanges() { return phone_->screen().changes(); }
void PhoneCore::afterInput(std::function<void()> fn) { phone_->onInputDone(std::move(fn)); }
const fw::LevelTimeline& PhoneCore::levelTimeline() { return phone_->hardware().timeline; }

std::u16string PhoneCore::asShown(std::u16string_view units) const { return phone_->screen().asShown(units); }

// Empty when the name does not resolve within the folder. writeFile and removeFile both rely on
// this check before they touch a file.
std::optional<std::string> PhoneCore::folder22Path(const std::string& name) const {
  auto path = phone_->files().resolveRelative(name);
  if (!path) return std::nullopt;
  return path->string();
}

std::string PhoneCore::folder22() const { return phone_->files().root().string(); }

// ---- trace, measuring ----

int PhoneCore::subscribeLines(fw::TraceKinds kinds, LineSink sink) {
  // The number returned is the one resubscribe takes to change the kinds later.
  return phone_->trace().addLineSink(kinds, std::move(sink));
}
void PhoneCore::resubscribe(int id, fw::TraceKinds kinds) { phone_->trace().setKinds(id, kinds); }

void PhoneCore::repaint() {
  Input in(*this, [](PhoneCore& p) { p.repaint(); });
  // Invalidated within the input, so that the drawing at its end covers the screen again.
  phone_->input([&] { phone_->screen().invalidate(); });
}

void PhoneCore::setInstructionCounting(bool on) { phone_->cpu().setInstructionCounting(on); }
// The history marks the beginnings and ends of inputs with this count, and picks a replay's start
// point by it.
uint64_t PhoneCore::instructionsExecuted() const { return phone_->cpu().instructionsExecuted(); }

std::optional<Frame> readPicture(const std::string& path) {
  auto image = fw::display::loadImage(path);
  if (!image) return std::nullopt;
  // The pixels are moved out, not copied, as the loaded image is not used again.
  return Frame{image->width, image->height, std::move(image->pixels)};
}

std::optional<std::string> checkImage(const std::string& path) {
  try {
    // The result is dropped: what matters is whether reading or inspecting the file throws. No
    // phone is needed, and nothing is started.
    emu::inspect(emu::readFile(path));
  } catch (const emu::LoadError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace core

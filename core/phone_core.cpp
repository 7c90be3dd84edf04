#include "core/phone_core.h"

#include <cctype>

#include "emulator/loader.h"
#include "firmware/apps/builtins.h"
#include "firmware/apps/inactivity.h"
#include "firmware/gui/screen.h"
#include "firmware/kernel/phone.h"

namespace core {
namespace {

Frame frameOf(const fw::display::Framebuffer& fb) { return {fb.width(), fb.height(), fb.pixels()}; }

}  // namespace

bool isOnOffKeyName(std::string_view word) {
  if (word.size() != kOnOffKeyName.size()) return false;
  for (size_t i = 0; i < word.size(); i++)
    if (std::toupper(static_cast<unsigned char>(word[i])) != kOnOffKeyName[i]) return false;
  return true;
}

PhoneCore::PhoneCore(fw::Profile profile, std::string folder22)
    : phone_(new fw::Phone(std::move(profile), std::move(folder22))) {}

PhoneCore::~PhoneCore() { delete phone_; }

// ---- inputs ----

std::optional<std::string> PhoneCore::start(const std::string& path) {
  try {
    phone_->start(path);
    return std::nullopt;
  } catch (const emu::LoadError& e) {
    return e.what();
  }
}

void PhoneCore::keyDown(int key) {
  if (key == kOnOffKey) phone_->keys().powerDown();
  else phone_->keys().down(key);
}

Release PhoneCore::keyUp(int key) {
  if (key == kOnOffKey) return phone_->keys().powerUp();
  return phone_->keys().up(key);
}

void PhoneCore::press(int key) { phone_->keys().press(key); }

void PhoneCore::hold(int key, uint64_t ms) {
  keyDown(key);
  wait(ms);
  keyUp(key);
}
void PhoneCore::keyEvent(int key, uint32_t mode) { phone_->keys().event(key, mode); }
void PhoneCore::power(bool longPress) { phone_->keys().power(longPress); }
void PhoneCore::wait(uint64_t ms) { phone_->wait(ms); }
bool PhoneCore::about(const std::string& bookName) { return phone_->about(bookName); }
bool PhoneCore::terminate(const std::string& bookName) { return phone_->terminate(bookName); }
void PhoneCore::setKeyLock(bool on) { phone_->setKeyLock(on); }

// ---- state commands ----
// A change of state is followed by the repaint that the end of an input gives; an action of
// the firmware's own applications runs as an input.

void PhoneCore::setClock(const fw::apps::DateTime& at) {
  phone_->apps().setClock(at);
  phone_->input([] {});
}

void PhoneCore::setDateFormat(uint8_t code) {
  phone_->apps().clock().dateFormat = code;
  phone_->input([] {});
}

void PhoneCore::setTimeFormat(uint8_t code) {
  phone_->apps().clock().timeFormat = code;
  phone_->input([] {});
}

void PhoneCore::setBattery(const fw::Battery& battery) {
  phone_->hardware().battery = battery;
  phone_->input([] {});
}

void PhoneCore::setMissedEvents(uint32_t bits) {
  phone_->apps().state().setMissedEvents(bits);
  phone_->input([] {});
}

void PhoneCore::setSilent(bool silent) {
  phone_->hardware().soundProfile = silent ? 1 : 0;
  phone_->input([] {});
}

bool PhoneCore::setCell(std::span<const uint8_t> bytes) {
  bool set = phone_->apps().state().setCell(bytes);
  phone_->input([] {});
  return set;
}

int PhoneCore::cellRecordSize() { return fw::apps::PhoneState::kCellRecordSize; }
int PhoneCore::radioPresets() { return fw::apps::MediaPlayers::kPresetCount; }

void PhoneCore::screensaver() {
  phone_->input([&] { phone_->apps().screensaver().activate(); });
}

void PhoneCore::standby() {
  phone_->input([&] { phone_->apps().screensaver().dismiss(); });
}

void PhoneCore::playAudio(const std::u16string& path) {
  phone_->input([&] { phone_->apps().media().playAudio(path); });
}

void PhoneCore::stopAudio() {
  phone_->input([&] { phone_->apps().media().stopAudio(); });
}

void PhoneCore::radioOn(uint16_t frequency) {
  phone_->input([&] { phone_->apps().media().radioOn(frequency); });
}

void PhoneCore::setRadioPreset(int index, uint16_t frequency, const std::u16string& name) {
  phone_->input([&] { phone_->apps().media().setPreset(index, frequency, name); });
}

void PhoneCore::radioOff() {
  phone_->input([&] { phone_->apps().media().radioOff(); });
}

void PhoneCore::startVideo() {
  phone_->input([&] { phone_->apps().media().startVideo(); });
}

void PhoneCore::stopVideo() {
  phone_->input([&] { phone_->apps().media().stopVideo(); });
}

void PhoneCore::inactive() { phone_->inactivity().sendNow(); }

// ---- observables ----

uint64_t PhoneCore::now() const { return phone_->now(); }
const fw::Profile& PhoneCore::profile() const { return phone_->profile(); }
std::optional<uint64_t> PhoneCore::nextDue() const { return phone_->scheduler().nextDue(); }

void PhoneCore::refresh() { phone_->input([] {}); }

Frame PhoneCore::frame() { return frameOf(phone_->screen().frame()); }
Frame PhoneCore::shown() { return frameOf(phone_->screen().shown()); }
std::vector<uint8_t> PhoneCore::png() { return phone_->screen().png(); }
bool PhoneCore::writePng(const std::string& path) { return phone_->screen().writePng(path); }
uint64_t PhoneCore::screenChanges() { return phone_->screen().changes(); }
void PhoneCore::afterInput(std::function<void()> fn) { phone_->onInputDone(std::move(fn)); }
const fw::LevelTimeline& PhoneCore::levelTimeline() { return phone_->hardware().timeline; }

std::u16string PhoneCore::asShown(std::u16string_view units) const { return phone_->screen().asShown(units); }

std::optional<std::string> PhoneCore::folder22Path(const std::string& name) const {
  auto path = phone_->files().resolveRelative(name);
  if (!path) return std::nullopt;
  return path->string();
}

std::string PhoneCore::folder22() const { return phone_->files().root().string(); }

// ---- trace, measuring ----

int PhoneCore::subscribeLines(fw::TraceKinds kinds, LineSink sink) {
  return phone_->trace().addLineSink(kinds, std::move(sink));
}
void PhoneCore::resubscribe(int id, fw::TraceKinds kinds) { phone_->trace().setKinds(id, kinds); }

void PhoneCore::repaint() {
  phone_->input([&] { phone_->screen().invalidate(); });
}

void PhoneCore::setInstructionCounting(bool on) { phone_->cpu().setInstructionCounting(on); }
uint64_t PhoneCore::instructionsExecuted() const { return phone_->cpu().instructionsExecuted(); }

std::optional<Frame> readPicture(const std::string& path) {
  auto image = fw::display::loadImage(path);
  if (!image) return std::nullopt;
  return Frame{image->width, image->height, std::move(image->pixels)};
}

std::optional<std::string> checkImage(const std::string& path) {
  try {
    emu::inspect(emu::readFile(path));
  } catch (const emu::LoadError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace core

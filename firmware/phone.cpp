/*
 * Joins the emulated CPU and its memory to the firmware's services, screen, timers and built-in
 * apps. Keys, timers and module starts enter through input(), and guest code runs through
 * callGuest(). The guest's SWIs come back through dispatchSwi() to a service, which may call the
 * guest again, so these two nest. The stack running_ follows that nesting and tells whose
 * instructions are being counted.
 */
#include "firmware/phone.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "emulator/memory_map.h"
#include "firmware/apps/inactivity.h"
#include "firmware/constants.h"
#include "firmware/gui/list_menu.h"
#include "firmware/apps/builtins.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/screen.h"
#include "firmware/logic/hex.h"
#include "firmware/services/service_call.h"

namespace fw {

namespace map = emu::map;

namespace {

// Returns the memory so that the regions are mapped while cpu_ is being initialized; the members
// initialized after it find them in place.
emu::GuestMemory& mapRegions(emu::GuestMemory& memory) {
  memory.map(map::kRomBase, map::kRomSize, emu::kRead | emu::kExec, "firmware ROM");
  memory.map(map::kFirmwareRamBase, map::kFirmwareRamSize, emu::kRead | emu::kWrite, "firmware RAM");
  memory.map(map::kHeapBase, map::kHeapSize, emu::kAll, "heap");
  memory.map(map::kStackBase, map::kStackSize, emu::kRead | emu::kWrite, "UI stack");
  memory.map(map::kDataArea1Base, map::kDataArea1Size, emu::kRead | emu::kWrite, "phone data");
  memory.map(map::kDataArea2Base, map::kDataArea2Size, emu::kRead | emu::kWrite, "phone data");
  return memory;
}

}  // namespace

Phone::Phone(Profile profile, std::filesystem::path folder22)
    : profile_(std::move(profile)),
      cpu_(mapRegions(memory_)),
      heap_(memory_, map::kHeapBase, map::kHeapSize),
      fwram_(memory_, map::kFirmwareRamBase, map::kFirmwareRamSize),
      books_(std::make_unique<Books>(*this, *this, heap_, boxes_)),
      files_(std::move(folder22)) {
  cpu_.onSwi([this](uint32_t number) { dispatchSwi(number); });
  // The order from here on matters: the screen takes *guis_, the built-in apps take *guis_ and
  // *screen_, and the callbacks after them use apps_.
  guis_ = std::make_unique<Guis>(GuiParts{*this, fwram_, *books_, texts_, modules_, *this, scheduler_});
  screen_ = std::make_unique<Screen>(
      ScreenParts{profile_, hardware_, *this, boxes_, keys_, *guis_, modules_, *this, texts_, trace_, scheduler_});
  boxes_.setScreen(*screen_);
  apps_ = std::make_unique<apps::BuiltIns>(
      apps::AppParts{*guis_, *books_, *this, hooks_, keys_, *screen_, scheduler_, profile_}, texts_, hardware_);
  keys_.onActivity([this] { apps_->screensaver().restartIdle(); });
  // Keys that no hook kept go to the GUI in front; while the keypad is locked the firmware's
  // own handling ignores them.
  keys_.addHandler([this](int key, uint32_t mode) {
    if (hardware_.keyLocked) return false;
    Gui* front = guis_->front();
    return front && front->key(key, mode);
  });
  // The missed-events word follows the hardware state, however that was changed.
  onInputEnd([this] { apps_->state().syncMissedEvents(); });
  timers_ = std::make_unique<Timers>(*this, *this, scheduler_, trace_, modules_);
  inactivity_ = std::make_unique<InactivityWatch>(*this, keys_, *books_, scheduler_, trace_, profile_);
  screen_->setBoxPictures([this](const MessageBox& box) { return images_.picture(box.icon); });
}

Phone::~Phone() = default;

// A registered service still counts as absent when the profile lists it among those this phone
// does without.
bool Phone::hasService(uint32_t number) const {
  auto* service = registry_.find(number);
  return service && !profile_.without.contains(number);
}

std::string Phone::moduleName(ModuleId id) const { return modules_.nameOf(id); }

std::optional<uint32_t> Phone::symbol(const std::string& module, const std::string& name) {
  // The first live module of that name decides, even when it lacks the symbol; unloaded modules
  // are not searched.
  for (auto* m : modules_.alive())
    if (m->name == module) return m->image.symbol(name);
  return std::nullopt;
}

// ---- service dispatch ----

ModuleId Phone::callerOf() {
  // The stub that made the SWI lies in the caller's image; a ROM stub reached through an address
  // query is attributed to its return address, then to the code the firmware called last.
  if (auto* m = modules_.at(cpu_.swiAddress())) return m->id;
  if (auto* m = modules_.at(cpu_.reg(14))) return m->id;
  return runningModule();
}

void Phone::dispatchSwi(uint32_t number) {
  ModuleId caller = callerOf();
  // Taken before the service runs, so a fault is placed at this SWI even when the service has
  // called guest code that made SWIs of its own.
  uint32_t pc = cpu_.swiAddress();
  try {
    // Bit 15 makes the call a query for the address of the service in the low 15 bits: 0x8123 asks
    // about 0x123. An unknown or withheld service answers 0xFFFFFFFF and does not fault.
    if (number & 0x8000) {
      uint32_t service = number & 0x7FFF;
      auto* info = registry_.find(service);
      uint32_t answer = 0xFFFFFFFF;
      // A data entry answers with the address of its four-byte word, found by the low ten bits:
      // 0x123 gives kDataWordBase + 0x48C. Other services answer with their stub's address.
      if (info && hasService(service))
        answer = info->data ? map::kDataWordBase + 4 * (service & 0x3FF) : map::stubAddress(service);
      cpu_.setResult(answer);
      trace_.emit(now(), TraceKind::Call, [&](TraceRecord& record) {
        traceCallHead(record, caller, caller ? modules_.find(caller) : nullptr,
                      std::string("&") + (info ? info->name : "?"), number);
        record.key("args").openArray().closeArray().field("ret", answer);
      });
      return;
    }
    auto* service = registry_.find(number);
    // A data entry can be queried but not called, so calling it faults as an unknown number does.
    if (!service || service->data || profile_.without.contains(number))
      throw ServiceFault("call of unknown service " + hex32(number));
    dispatchService(*service, caller);
  } catch (const GuestUnwind& unwind) {
    // A nested guest call faulted: the call that made this SWI ends with the same fault.
    cpu_.abortCurrentCall(unwind.fault);
  } catch (const emu::GuestAccessError& e) {
    cpu_.abortCurrentCall(emu::Fault{pc, e.address, std::string("bad pointer: ") + e.what()});
  } catch (const ServiceFault& e) {
    // A fault that names no address is given the SWI's own.
    cpu_.abortCurrentCall(emu::Fault{pc, e.address.value_or(pc), e.what()});
  }
}

void Phone::dispatchService(const ServiceInfo& service, ModuleId caller) {
  stats_.servicesCalled++;
  Module* module = caller ? modules_.find(caller) : nullptr;
  if (module) module->noteService(service.number);
  ServiceCall call{*this, service, caller};
  // The record stays open while the call runs (the calls of guest code it runs come first) and
  // is dropped when the call faults.
  std::optional<TraceRecord> record;
  // call.words points into this array, so it has to live until the service returns.
  std::array<uint32_t, 12> words;
  if (trace_.wants(TraceKind::Call)) {
    // Arguments are traced before the service runs, so the record shows them as they were on
    // entry.
    traceCallHead(record.emplace(trace_, now(), TraceKind::Call), caller, module, service.name, service.number);
    call.words = std::span(words.data(), traceArgs(*record, service, words));
  }
  uint32_t result;
  auto started = profiling_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  try {
    result = service.impl(call);
  } catch (const emu::GuestAccessError& e) {
    // Rethrown to put the service's name before the reason.
    throw ServiceFault(std::string(service.name) + ": bad pointer: " + e.what());
  }
  // The time includes guest code and other services run inside this one, so the figures of nested
  // services overlap. A call that throws is not timed.
  if (profiling_ && module) {
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    if (module->serviceNanos.size() <= service.number) module->serviceNanos.resize(service.number + 1);
    module->serviceNanos[service.number] += uint64_t(nanos.count());
  }
  cpu_.setResult(result);
  if (record) {
    record->field("ret", result);
    record->finish();
  }
}

// ---- calls into the guest ----

std::optional<uint32_t> Phone::callGuest(ModuleId module, uint32_t address,
                                         std::initializer_list<uint32_t> args) {
  // Credits the instructions so far to the module running until now, so it must come before the
  // push.
  attributeInstructions();
  // A nested call does not start the account again; its host work is charged to that of the
  // outermost call.
  if (cpu_.depth() == 0) hostCost_.startCall();
  running_.push_back(module);
  // Credits the callee's instructions before taking it off the stack, also when the call throws.
  struct Leave {
    Phone& phone;
    ~Leave() {
      phone.attributeInstructions();
      phone.running_.pop_back();
    }
  };
  emu::CallResult result = [&] {
    Leave leave{*this};
    return cpu_.call(address, args);
  }();
  if (result.ok()) return result.r0;
  // Inside another guest call the fault travels on as an exception, for dispatchSwi() to end that
  // call too. Only at depth 0 is it reported and nullopt returned.
  if (cpu_.depth() > 0) throw GuestUnwind{*result.fault, module};
  reportFault(module, *result.fault);
  return std::nullopt;
}

// Runs one action as a unit, or nothing while the phone is off. Deferred hooks run before the end
// callbacks and the screen, which therefore see their changes; an action that throws skips all of
// these steps.
void Phone::input(FunctionRef<void()> action) {
  if (!poweredOn_) return;
  if (inInput_) {  // an input raised while another runs joins it
    action();
    return;
  }
  {
    // Whatever the action throws, the phone takes its next input.
    struct Leave {
      bool& inInput;
      ~Leave() { inInput = false; }
    } leave{inInput_};
    inInput_ = true;
    action();
    hooks_.runDeferred();
    for (auto& fn : inputEnd_) fn();
    screen_->endOfInput();
  }
  // inInput_ is already false here, so an input raised by these callbacks is a full one with end
  // steps of its own.
  for (auto& fn : inputDone_) fn();
}

bool Phone::withinInstantBudget(ModuleId module, uint32_t fn) {
  if (module == kFirmware) return true;
  // Counts hold for a single instant of virtual time; the first call at another time clears them.
  if (instant_.at != now()) {
    instant_.at = now();
    instant_.runs.clear();
  }
  auto runs = std::find_if(instant_.runs.begin(), instant_.runs.end(), [&](auto& r) { return r.first == module; });
  if (runs == instant_.runs.end()) runs = instant_.runs.insert(runs, {module, 0});
  // With a limit of 100, say, the 100th call still runs and the 101st is reported as a fault.
  if (++runs->second <= kCallbacksPerInstant) return true;
  reportFault(module, emu::Fault{fn, fn,
                                 "watchdog: more than " + std::to_string(kCallbacksPerInstant) +
                                     " timer or deferred calls at one instant",
                                 emu::FaultKind::Watchdog});
  return false;
}

void Phone::chargeHostWork(uint64_t units) {
  // Work outside a guest call is free. Inside one, a refused charge throws, and dispatchSwi()
  // turns that into a watchdog fault of the current call.
  if (cpu_.depth() == 0 || hostCost_.charge(units)) return;
  uint32_t pc = cpu_.swiAddress();
  throw GuestUnwind{emu::Fault{pc, pc, HostCost::faultReason(), emu::FaultKind::Watchdog}, runningModule()};
}

// Turns a bad pointer or service fault met by host code into a reported fault of the module and
// returns false. The pc is given as 0, as the error comes from host code.
bool Phone::onModuleData(ModuleId module, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const emu::GuestAccessError& e) {
    reportFault(module, emu::Fault{0, e.address, std::string("bad pointer in the module's data: ") + e.what()});
  } catch (const ServiceFault& e) {
    reportFault(module, emu::Fault{0, 0, e.what()});
  }
  return false;
}

// The instructions run since the running module last changed were its own.
void Phone::attributeInstructions() {
  uint64_t now = cpu_.instructionsExecuted();
  // With the mark at 1000 and the counter at 1250, the module on top gains 250. With none running
  // the count goes to nobody, but the mark still moves.
  if (Module* m = running_.empty() ? nullptr : modules_.find(running_.back()))
    m->instructions += now - instructionsMark_;
  instructionsMark_ = now;
}

void Phone::setProfiling(bool on) {
  profiling_ = on;
  cpu_.setBlockProfiling(on);
}

std::vector<std::string> Phone::stopModule(ModuleId id) {
  Module* module = modules_.find(id);
  // The list is also empty when the phone is off, as input() then skips the unload.
  if (!module || !module->alive) return {};
  std::vector<std::string> leaks;
  input([&] {
    leaksNoted_ = &leaks;
    unload(*module);
    leaksNoted_ = nullptr;
  });
  return leaks;
}

ModuleId Phone::start(const std::string& path) {
  if (!poweredOn_) throw emu::LoadError("the phone is switched off");
  std::vector<uint8_t> file = emu::readFile(path);
  // The module is named after its file without folder and extension: "apps/Clock.elf" gives
  // "Clock".
  std::string name = std::filesystem::path(path).stem().string();
  // The image's heap block is allocated under kFirmware, since the module gets its id only after
  // loading.
  emu::LoaderHooks hooks{
      [this](uint32_t size) { return heap_.allocate(size, kFirmware); },
      [](uint32_t index) { return constantByIndex(index); },
      [](uint32_t index) { return pageEventByIndex(index); },
  };
  emu::LoadedImage image = emu::load(file, memory_, hooks);
  Module& module = modules_.add(name, path, std::move(image));
  module.file = std::move(file);
  ModuleId id = module.id;
  trace_.emit(now(), TraceKind::Load, [&](TraceRecord& r) {
    r.field("module", name).field("base", module.base()).field("size", module.size());
  });
  // Listeners hear of the module before its entry code runs.
  for (auto& fn : modulesChanged_) fn();
  // The call's result is not used: a module whose entry faults in an outermost call still has its
  // id returned.
  input([&] { callGuest(id, modules_.find(id)->image.entryAddress(), {}); });
  return id;
}

// Runs the due tasks, each as its own input, then moves the clock to the end of the wait even if
// none was due. Tasks that these tasks schedule run too when due in time. While the phone is off,
// due tasks are taken from the scheduler but not run.
void Phone::wait(uint64_t ms) {
  uint64_t until = now() + ms;
  while (auto task = scheduler_.popDue(until)) input([&] { scheduler_.run(*task); });
  scheduler_.advanceTo(until);
}

void Phone::hold(int key, uint64_t ms) {
  keys_.down(key);
  wait(ms);
  keys_.up(key);
}

bool Phone::about(const std::string& bookName) { return sendToBook(bookName, keys::AUTHOR_INFO_EVENT); }

bool Phone::terminate(const std::string& bookName) { return sendToBook(bookName, keys::TERMINATE_EVENT); }

bool Phone::sendToBook(const std::string& bookName, uint32_t eventCode) {
  Book* book = books_->byName(bookName);
  // False means no such book; true does not tell whether the book acted on the event.
  if (!book) return false;
  uint32_t record = book->record;
  input([&] { books_->sendPageEvent(record, eventCode); });
  return true;
}

void Phone::powerOff() {
  if (!poweredOn_) return;
  // From here on input() drops what it is given. The modules stay loaded until powerOn() unloads
  // them.
  poweredOn_ = false;
  vibrator_.stop();
  levels_.set(Device::Torch, 0);
  levels_.set(Device::Backlight, 0);
  trace_.emit(now(), TraceKind::Phone, [](TraceRecord& r) { r.field("state", "off"); });
}

// Nothing of the software that ran before the power went survives: the modules go without a
// leak report, boxes, menus and players close, and standby shows at full backlight.
void Phone::powerOn() {
  if (poweredOn_) return;
  // Set before the input() below, which would otherwise do nothing.
  poweredOn_ = true;
  trace_.emit(now(), TraceKind::Phone, [](TraceRecord& r) { r.field("state", "on"); });
  input([this] {
    for (Module* module : modules_.alive()) unload(*module, false);
    for (const MessageBox* box : boxes_.open()) boxes_.close(box->id);
    keys_.releaseAll();
    apps_->screensaver().dismiss();
    auto& media = apps_->media();
    media.stopAudio();
    media.radioOff();
    media.stopVideo();
    levels_.set(Device::Backlight, 100);
  });
}

// ---- firmware RAM ----

uint32_t Phone::allocRecord(uint32_t size) {
  // Records made while a module's code runs are made for it and count against its quota.
  ModuleId module = runningModule();
  // Added in 64 bits, so a huge size cannot wrap round to below the quota. Reaching the quota
  // exactly is allowed.
  if (module != kFirmware && fwram_.usedBy(module) + uint64_t(size) > kFirmwareRamQuota)
    throw ServiceFault("firmware RAM: the module's records passed its quota of " +
                       std::to_string(kFirmwareRamQuota) + " bytes");
  uint32_t address = fwram_.allocate(size, module);
  // Not a ServiceFault, so dispatchSwi() does not turn it into a guest fault.
  if (!address) throw std::runtime_error("firmware RAM exhausted");
  memory_.fill(address, 0, size);
  return address;
}

uint32_t Phone::firmwareString16(const std::u16string& text) {
  // Two bytes a unit, the terminator included: "AB" takes (2 + 1) * 2 = 6.
  uint32_t address = allocRecord(uint32_t(text.size() + 1) * 2);
  memory_.writeString16(address, text);
  return address;
}

uint32_t Phone::folderPathAddress(const std::u16string& path) {
  // An existing entry is left alone, so a known path gives its stored address.
  auto [it, fresh] = folderPaths_.try_emplace(path, 0);
  if (fresh) it->second = firmwareString16(path);
  return it->second;
}

}  // namespace fw

#include "firmware/phone.h"

#include <chrono>

#include "emulator/memory_map.h"
#include "firmware/apps/inactivity.h"
#include "firmware/constants.h"
#include "firmware/gui/list_menu.h"
#include "firmware/apps/builtins.h"
#include "firmware/screen/gui.h"
#include "firmware/screen/screen.h"
#include "firmware/service_call.h"
#include "firmware/services/display.h"
#include "firmware/services/state.h"

namespace fw {

namespace map = emu::map;

namespace {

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
      books_(std::make_unique<Books>(*this)),
      files_(std::move(folder22)) {
  cpu_.onSwi([this](uint32_t number) { dispatchSwi(number); });
  registerServices();
  guis_ = std::make_unique<Guis>(*this);
  screen_ = std::make_unique<Screen>(*this);
  apps_ = std::make_unique<apps::BuiltIns>(*this);
  timerIdWords_ = allocRecord(2 * 0x10000);
  inactivity_ = std::make_unique<InactivityWatch>(*this);
  screen_->setBoxPictures([this](const MessageBox& box) { return images_.picture(box.icon); });
}

Phone::~Phone() = default;

void Phone::registerServices() {
  registerMemoryServices(*this);
  registerTextServices(*this);
  registerStringServices(*this);
  registerHookServices(*this);
  registerTimerServices(*this);
  registerBookServices(*this);
  registerFileServices(*this);
  registerHardwareServices(*this);
  registerBoxServices(*this);
  registerDisplayServices(*this);
  registerStateServices(*this);
  registerImageServices(*this);
  registerGuiServices(*this);
}

bool Phone::hasService(uint32_t number) const {
  auto* service = registry_.find(number);
  return service && (service->impl || service->data) && !profile_.without.contains(number);
}

std::string Phone::moduleName(ModuleId id) const { return modules_.nameOf(id); }

std::optional<uint32_t> Phone::symbol(const std::string& module, const std::string& name) {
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
  uint32_t pc = cpu_.swiAddress();
  try {
    if (number & 0x8000) {
      uint32_t service = number & 0x7FFF;
      auto* info = registry_.find(service);
      uint32_t answer = 0xFFFFFFFF;
      if (info && hasService(service))
        answer = info->data ? map::kDataWordBase + 4 * (service & 0x3FF) : map::stubAddress(service);
      cpu_.setResult(answer);
      if (trace_.enabled())
        trace_.emit(now(), "call",
                    {{"module", caller ? Json(moduleName(caller)) : Json()},
                     {"svc", std::string("&") + (info ? info->name : "?")},
                     {"num", number},
                     {"args", Json::array()},
                     {"ret", answer}});
      return;
    }
    auto* service = registry_.find(number);
    if (!service || !service->impl || service->data || profile_.without.contains(number))
      throw ServiceFault("call of unknown service " + hex32(number));
    dispatchService(*service, caller);
  } catch (const GuestUnwind& unwind) {
    cpu_.abortCurrentCall(unwind.fault);
  } catch (const emu::GuestAccessError& e) {
    cpu_.abortCurrentCall(emu::Fault{pc, e.address, std::string("bad pointer: ") + e.what()});
  } catch (const ServiceFault& e) {
    cpu_.abortCurrentCall(emu::Fault{pc, pc, e.what()});
  }
}

void Phone::dispatchService(const ServiceInfo& service, ModuleId caller) {
  stats_.servicesCalled++;
  Module* module = caller ? modules_.find(caller) : nullptr;
  if (module) module->noteService(service.number);
  ServiceCall call{*this, service, caller};
  Json args = trace_.enabled() ? traceArgs(service) : Json();
  uint32_t result;
  auto started = profiling_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  try {
    result = service.impl(call);
  } catch (const emu::GuestAccessError& e) {
    throw ServiceFault(std::string(service.name) + ": bad pointer: " + e.what());
  }
  if (profiling_ && module) {
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    if (module->serviceNanos.size() <= service.number) module->serviceNanos.resize(service.number + 1);
    module->serviceNanos[service.number] += uint64_t(nanos.count());
  }
  cpu_.setResult(result);
  if (trace_.enabled()) traceCall(service, caller, std::move(args), result);
}

// ---- calls into the guest ----

std::optional<uint32_t> Phone::callGuest(ModuleId module, uint32_t address,
                                         std::initializer_list<uint32_t> args) {
  attributeInstructions();
  running_.push_back(module);
  emu::CallResult result = cpu_.call(address, args);
  attributeInstructions();
  running_.pop_back();
  if (result.ok()) return result.r0;
  if (cpu_.depth() > 0) throw GuestUnwind{*result.fault, module};
  reportFault(module, *result.fault);
  return std::nullopt;
}

void Phone::input(const std::function<void()>& action) {
  if (!poweredOn_) return;
  if (inInput_) {  // an input raised while another runs joins it
    action();
    return;
  }
  inInput_ = true;
  action();
  runDeferred();
  for (auto& fn : inputEnd_) fn();
  screen_->endOfInput();
  inInput_ = false;
}

// The instructions run since the running module last changed were its own.
void Phone::attributeInstructions() {
  uint64_t now = cpu_.instructionsExecuted();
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
  if (!module || !module->alive) return {};
  std::vector<std::string> leaks;
  input([&] {
    leaksNoted_ = &leaks;
    unload(*module);
    leaksNoted_ = nullptr;
  });
  return leaks;
}

void Phone::defer(ModuleId module, uint32_t fn) { deferred_.push_back({module, fn}); }

void Phone::runDeferred() {
  while (!deferred_.empty()) {
    DeferredCall call = deferred_.front();
    deferred_.erase(deferred_.begin());
    auto* m = modules_.find(call.module);
    if (call.module != kFirmware && (!m || !m->alive)) continue;
    callGuest(call.module, call.fn, {});
  }
}

ModuleId Phone::start(const std::string& path) {
  std::vector<uint8_t> file = emu::readFile(path);
  std::string name = std::filesystem::path(path).stem().string();
  emu::LoaderHooks hooks{
      [this](uint32_t size) { return heap_.allocate(size, kFirmware); },
      [](uint32_t index) { return constantByIndex(index); },
      [](uint32_t index) { return pageEventByIndex(index); },
  };
  emu::LoadedImage image = emu::load(file, memory_, hooks);
  Module& module = modules_.add(name, path, std::move(image));
  ModuleId id = module.id;
  if (trace_.enabled())
    trace_.emit(now(), "load", {{"module", name}, {"base", module.base()}, {"size", module.size()}});
  for (auto& fn : modulesChanged_) fn();
  input([&] { callGuest(id, modules_.find(id)->image.entryAddress(), {}); });
  return id;
}

void Phone::wait(uint64_t ms) {
  uint64_t until = now() + ms;
  while (auto action = scheduler_.popDue(until)) input(*action);
  scheduler_.advanceTo(until);
}

// ---- events, pages, boxes ----

bool Phone::runHooks(const std::vector<Hook>& hooks,
                     const std::function<const std::vector<Hook>*()>& live,
                     std::initializer_list<uint32_t> args, bool (*takes)(uint32_t)) {
  std::vector<Hook> newestFirst(hooks.rbegin(), hooks.rend());
  for (auto& hook : newestFirst) {
    const std::vector<Hook>* now = live();
    if (!now || std::find(now->begin(), now->end(), hook) == now->end()) continue;
    auto result = callGuest(hook.module, hook.fn, args);
    if (result && takes(*result)) return true;
  }
  return false;
}

bool Phone::raiseEvent(uint32_t code) {
  bool taken = false;
  auto it = eventHooks_.find(code);
  if (it != eventHooks_.end()) {
    uint32_t message = allocRecord(16);
    memory_.write32(message, code);
    taken = runHooks(
        it->second,
        [this, code]() -> const std::vector<Hook>* {
          auto live = eventHooks_.find(code);
          return live == eventHooks_.end() ? nullptr : &live->second;
        },
        {message}, [](uint32_t answer) { return answer == 1; });
    fwram_.release(message);
  }
  if (trace_.enabled()) {
    auto name = constantName("", code);
    trace_.emit(now(), "event",
                {{"name", name ? *name : hex32(code)}, {"code", code}, {"taken", taken}});
  }
  return taken;
}

void Phone::sendPageEvent(uint32_t bookRecord, uint32_t eventCode) {
  Book* book = books_->find(bookRecord);
  if (!book || !book->page) return;
  uint32_t table = memory_.read32(book->page + 8);
  ModuleId owner = book->owner;
  for (uint32_t entry = table;; entry += 8) {
    uint32_t handler = memory_.read32(entry + 4);
    if (!handler) break;
    if (memory_.read32(entry) != eventCode) continue;
    uint32_t data = allocRecord(8);
    memory_.write32(data, bookRecord);
    memory_.write32(data + 4, eventCode);
    callGuest(owner, handler, {data, bookRecord});
    fwram_.release(data);
    break;
  }
}

int Phone::showBox(uint32_t header, uint32_t body, uint32_t icon, uint32_t timeout, uint32_t owner,
                   ModuleId module) {
  texts_.giveToFirmware(header);
  texts_.giveToFirmware(body);
  int id = nextBox_++;
  MessageBox box{id, header, body, texts_.units(header), texts_.units(body), icon, timeout, owner, module, now(), {}};
  box.closes = scheduler_.after(timeout, [this, id] { closeBox(id); });
  boxesShown_.push_back(box);
  openBoxes_.push_back(id);
  if (trace_.enabled()) {
    Book* ownerBook = owner ? books_->find(owner) : nullptr;
    trace_.emit(now(), "box",
                {{"module", module ? Json(moduleName(module)) : Json()},
                 {"text", traceText(texts_.units(body))},
                 {"icon", icon},
                 {"timeout", timeout},
                 {"owner", ownerBook ? Json(ownerBook->name) : Json()}});
  }
  return id;
}

void Phone::closeBox(int id) {
  auto it = std::find(openBoxes_.begin(), openBoxes_.end(), id);
  if (it == openBoxes_.end()) return;
  openBoxes_.erase(it);
  for (auto& box : boxesShown_)
    if (box.id == id) {
      scheduler_.cancel(box.closes);
      texts_.release(box.header);
      texts_.release(box.body);
    }
}

void Phone::closeBoxesOf(uint32_t bookRecord) {
  for (auto& box : boxesShown_)
    if (box.owner == bookRecord) closeBox(box.id);
}

std::vector<const MessageBox*> Phone::boxesOpen() const {
  std::vector<const MessageBox*> open;
  for (int id : openBoxes_)
    for (auto& box : boxesShown_)
      if (box.id == id) open.push_back(&box);
  return open;
}

// ---- hardware ----

void Phone::setLevel(Device device, int level) {
  int before = hardware_.level(device);
  switch (device) {
    case Device::Torch: hardware_.torch = level; break;
    case Device::Backlight: hardware_.backlight = level; break;
    case Device::Vibrator: break;
  }
  int after = hardware_.level(device);
  if (before == after && device != Device::Vibrator) return;
  hardware_.timeline.push_back({now(), device, after});
  if (trace_.enabled()) trace_.emit(now(), "hw", {{"device", deviceName(device)}, {"level", after}});
}

void Phone::startVibrator(uint32_t onMs, uint32_t offMs, uint32_t count) {
  scheduler_.cancel(vibratorStops_);
  bool was = hardware_.vibrator.running;
  hardware_.vibrator = Vibrator{true, onMs, offMs, count};
  if (count) vibratorStops_ = scheduler_.after(uint64_t(onMs + offMs) * count, [this] { stopVibrator(); });
  if (!was) setLevel(Device::Vibrator, 1);
}

void Phone::stopVibrator() {
  scheduler_.cancel(vibratorStops_);
  if (!hardware_.vibrator.running) return;
  hardware_.vibrator.running = false;
  setLevel(Device::Vibrator, 0);
}

// ---- firmware RAM ----

uint32_t Phone::allocRecord(uint32_t size) {
  uint32_t address = fwram_.allocate(size, kFirmware);
  if (!address) throw std::runtime_error("firmware RAM exhausted");
  memory_.fill(address, 0, size);
  return address;
}

uint32_t Phone::firmwareString16(const std::u16string& text) {
  uint32_t address = allocRecord(uint32_t(text.size() + 1) * 2);
  memory_.writeString16(address, text);
  return address;
}

}  // namespace fw

namespace fw {

uint32_t Phone::writableBytes(uint32_t address) {
  if (heap_.contains(address)) {
    if (Module* m = modules_.at(address)) return m->base() + m->size() - address;
    const HeapBlock* block = heap_.holding(address);
    return block ? block->address + block->size - address : 0;
  }
  const emu::Region* region = memory_.regionAt(address);
  if (!region || !(region->perms & emu::kWrite)) return 0;
  return region->base + region->size - address;
}

}  // namespace fw

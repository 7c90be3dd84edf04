// Debugging and profiling through the core: the guest's registers, memory, breakpoints and
// watchpoints for a debugger, and the module monitor's forced stop.
#include "core/phone_core.h"

#include "emulator/memory_map.h"
#include "firmware/phone.h"
#include "firmware/services/registry.h"

namespace core {

void PhoneCore::setProfiling(bool on) { phone_->setProfiling(on); }
std::vector<std::string> PhoneCore::stopModule(uint32_t id) {
  // The Input is made before the stop, so the history holds the time and instruction count at
  // which the stop began.
  Input in(*this, [=](PhoneCore& p) { p.stopModule(id); });
  return phone_->stopModule(id);
}
const std::vector<fw::CrashReport>& PhoneCore::crashReports() const { return phone_->crashReports(); }
void PhoneCore::onModulesChanged(std::function<void()> fn) { phone_->onModulesChanged(std::move(fn)); }

void PhoneCore::attachDebugger(emu::Debugger* debugger) { phone_->cpu().attachDebugger(debugger); }

uint32_t PhoneCore::reg(unsigned index) const {
  // Index 16 stands for the status register here and in setReg; other indexes go to the CPU as
  // they are.
  return index == 16 ? phone_->cpu().cpsr() : phone_->cpu().reg(index);
}

void PhoneCore::setReg(unsigned index, uint32_t value) {
  Input in(*this, [=](PhoneCore& p) { p.setReg(index, value); });
  if (index == 16) phone_->cpu().setCpsr(value);
  else phone_->cpu().setReg(index, value);
}

bool PhoneCore::readMemory(uint32_t address, std::span<uint8_t> out) const {
  // The range is checked as a whole before the read, so on false nothing has been written to out.
  if (!phone_->memory().contains(address, uint32_t(out.size()))) return false;
  phone_->memory().read(address, out.data(), out.size());
  return true;
}

bool PhoneCore::writeMemory(uint32_t address, std::span<const uint8_t> bytes) {
  // The closure outlives this call, so it holds its own copy of the bytes; the caller's span may
  // be gone by the time of a replay. The input is recorded before the range check, so a refused
  // write is in the history as well.
  Input in(*this, [=, copy = std::vector<uint8_t>(bytes.begin(), bytes.end())](PhoneCore& p) { p.writeMemory(address, copy); });
  if (!phone_->memory().contains(address, uint32_t(bytes.size()))) return false;
  phone_->memory().write(address, bytes.data(), bytes.size());
  return true;
}

void PhoneCore::setBreakpoint(uint32_t address, bool on) {
  // Makes no Input, unlike setReg and writeMemory: a breakpoint is not part of what a replay
  // repeats.
  on ? phone_->cpu().addBreakpoint(address) : phone_->cpu().removeBreakpoint(address);
}

void PhoneCore::setWatchpoint(uint32_t address, uint32_t length, emu::WatchKind kind, bool on) {
  // Removal passes the same address, length and kind as the call that set the watchpoint.
  on ? phone_->cpu().addWatchpoint(address, length, kind) : phone_->cpu().removeWatchpoint(address, length, kind);
}

void PhoneCore::stepNext() { phone_->cpu().stepNext(); }
void PhoneCore::stopAtCount(uint64_t count) { phone_->cpu().stopAtCount(count); }

std::optional<uint32_t> PhoneCore::callForDebugger(uint32_t address, std::span<const uint32_t, 4> args) {
  // An address in no module's range leaves the firmware as the owner of the call.
  fw::ModuleId owner = fw::kFirmware;
  for (const ModuleView& module : modules())
    if (address >= module.base && address - module.base < module.size) owner = fw::ModuleId(module.id);
  std::optional<uint32_t> result;
  phone_->input([&] { result = phone_->callGuest(owner, address, {args[0], args[1], args[2], args[3]}); });
  return result;
}

std::vector<PhoneCore::Region> PhoneCore::memoryRegions() const {
  std::vector<Region> regions;
  for (const auto& region : phone_->memory().regions())
    regions.push_back({region->base, region->size, (region->perms & emu::kWrite) != 0, region->name});
  return regions;
}

std::vector<ServiceStub> serviceStubs() {
  std::vector<ServiceStub> stubs;
  fw::Registry registry;
  for (const fw::ServiceInfo& service : registry.all())
    if (!service.data && service.number < emu::map::kStubCount)
      stubs.push_back({service.name, emu::map::stubAddress(service.number)});
  return stubs;
}

}  // namespace core

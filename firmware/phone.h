// The phone: CPU, memory, firmware services and built-in applications on one virtual clock.
// Everything runs on one thread; an input is handled to the end (hooks, the firmware's own
// handling, deferred calls, unloads, repaint) before the next.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "emulator/cpu.h"
#include "emulator/guest_memory.h"
#include "firmware/resources/books.h"
#include "firmware/devices/hardware.h"
#include "firmware/devices/levels.h"
#include "firmware/devices/vibrator.h"
#include "firmware/gui/message_boxes.h"
#include "firmware/kernel/guest_calls.h"
#include "firmware/kernel/heap.h"
#include "firmware/kernel/input_loop.h"
#include "firmware/host_cost.h"
#include "firmware/resources/images.h"
#include "firmware/function_ref.h"
#include "firmware/input/hooks.h"
#include "firmware/input/key_input.h"
#include "firmware/resources/lists.h"
#include "firmware/logic/files.h"
#include "firmware/logic/state_io.h"
#include "firmware/monitor/crash_report.h"
#include "firmware/kernel/modules.h"
#include "firmware/profile.h"
#include "firmware/services/registry.h"
#include "firmware/kernel/scheduler.h"
#include "firmware/resources/texts.h"
#include "firmware/resources/timers.h"
#include "firmware/monitor/trace.h"

namespace fw {

class InactivityWatch;

class Guis;
class Screen;
namespace apps {
class BuiltIns;
}

struct Stats {
  uint64_t servicesCalled = 0;
  uint64_t leaks = 0;
  uint64_t faults = 0;
};

// Thrown inside a SWI handler when a nested guest call faulted: ends the outer call too.
struct GuestUnwind {
  emu::Fault fault;
  ModuleId module;
};

class Phone final : public RecordRam, public GuestCalls, public InputLoop {
 public:
  Phone(Profile profile, std::filesystem::path folder22);
  ~Phone();
  Phone(const Phone&) = delete;
  Phone& operator=(const Phone&) = delete;

  // ---- what a user or a scenario does ----
  // Loads a module image and calls its main. Throws emu::LoadError for a bad image, or when the
  // phone is switched off.
  ModuleId start(const std::string& path);
  // Keys go to keys() (press, down and up, raw events, the on/off key); a hold here is a press
  // held over virtual time: down, the long press and repeats as due, up.
  void hold(int key, uint64_t ms);
  void wait(uint64_t ms);                     // advances virtual time through what is due
  bool about(const std::string& bookName);    // sessions manager: About; false: no such book
  bool terminate(const std::string& bookName);
  void setKeyLock(bool on) { hardware_.keyLocked = on; }
  void powerOff() override;  // vibrator, torch and backlight off; no input is taken from then on
  // Switched on again: a fresh start of the phone's software at standby; folder 22, the clock
  // and the phone's state stay.
  void powerOn() override;

  // ---- the phone's parts ----
  uint64_t now() const { return scheduler_.now(); }
  const Profile& profile() const { return profile_; }
  bool poweredOn() const override { return poweredOn_; }
  Hardware& hardware() { return hardware_; }
  Levels& levels() { return levels_; }
  Vibrator& vibrator() { return vibrator_; }
  MessageBoxes& boxes() { return boxes_; }
  Hooks& hooks() { return hooks_; }
  KeyInput& keys() { return keys_; }
  Books& books() { return *books_; }
  Lists& lists() { return lists_; }
  ModuleTable& modules() { return modules_; }
  TextStore& texts() { return texts_; }
  Heap& heap() { return heap_; }
  Heap& firmwareRam() { return fwram_; }
  Timers& timers() { return *timers_; }
  PhoneFiles& files() { return files_; }
  Screen& screen() { return *screen_; }
  Guis& guis() { return *guis_; }
  apps::BuiltIns& apps() { return *apps_; }
  Images& images() { return images_; }
  InactivityWatch& inactivity() { return *inactivity_; }
  Trace& trace() { return trace_; }
  Registry& registry() { return registry_; }
  emu::GuestMemory& memory() override { return memory_; }
  emu::Cpu& cpu() { return cpu_; }
  Scheduler& scheduler() { return scheduler_; }
  const Stats& stats() const { return stats_; }
  const std::vector<std::string>& faultLog() const { return faultLog_; }  // one line per fault
  const std::vector<CrashReport>& crashReports() const { return crashReports_; }
  bool hasService(uint32_t number) const;
  std::string moduleName(ModuleId id) const;  // "" for the firmware
  std::optional<uint32_t> symbol(const std::string& module, const std::string& name);

  // ---- debugging and profiling ----
  // While on, guest instructions are counted per translated block and services are timed.
  void setProfiling(bool on);
  bool profiling() const { return profiling_; }
  // Called after a module image is loaded (before its main runs) and after one is unloaded.
  void onModulesChanged(std::function<void()> fn) { modulesChanged_.push_back(std::move(fn)); }
  // Unloads a live module at once, as a fault would, and answers what it left behind.
  std::vector<std::string> stopModule(ModuleId id);

  // ---- the input loop ----
  // Runs an input to the end: the action, then deferred calls, unloads, repaint.
  void input(FunctionRef<void()> action) override;
  // Run at the end of every input, after deferred calls and unloads (repaints happen here).
  void onInputEnd(std::function<void()> fn) { inputEnd_.push_back(std::move(fn)); }
  // Run after every input's repaint: what mirrors the screen looks here.
  void onInputDone(std::function<void()> fn) { inputDone_.push_back(std::move(fn)); }
  // Calls guest code on behalf of module; nullopt when it faulted (already reported). Inside a
  // SWI handler a fault ends the outer call too (GuestUnwind).
  std::optional<uint32_t> callGuest(ModuleId module, uint32_t address,
                                    std::initializer_list<uint32_t> args) override;
  // The module whose code is running now (kFirmware when none).
  ModuleId runningModule() const { return running_.empty() ? kFirmware : running_.back(); }

  // Timer and deferred calls a module may have run at one virtual instant: one more is a
  // watchdog fault of the module (false), since virtual time would never move on.
  static constexpr uint32_t kCallbacksPerInstant = 10000;
  bool withinInstantBudget(ModuleId module, uint32_t fn) override;
  // A service charges the host work it does for the guest call in progress; past the budget the
  // call ends as a watchdog fault of its module. The firmware's own work outside guest calls is
  // not charged.
  void chargeHostWork(uint64_t units);
  const HostCost& hostCost() const { return hostCost_; }
  // Runs firmware work on a module's data (its book's page, its tables): a bad pointer found
  // there, or a quota the module passed, is a fault of that module, reported as guest faults are
  // (false then).
  bool onModuleData(ModuleId module, const std::function<void()>& action) override;

  // ---- modules ending ----
  // Leak check (unless the module goes with the power), then the image is freed and poisoned.
  void unload(Module& module, bool reportLeaks = true);
  // MemFree for caller: a module's ELF_BEGIN unloads it; a block the firmware holds stays (0,
  // trace `refused`); an address that starts no block, and a block whose guard the caller
  // overran, fault the caller.
  uint32_t memFree(ModuleId caller, uint32_t block);
  void reportRefusal(ModuleId module, const char* service, const std::string& reason) override;
  void reportFault(ModuleId suspect, const emu::Fault& fault);
  void reportOverrun(ModuleId module, const HeapBlock& block);

  // Firmware RAM helpers for records the applets read. A module's records (those made while its
  // code runs) may take kFirmwareRamQuota bytes at most: past it the service faults the module.
  static constexpr uint32_t kFirmwareRamQuota = 128 * 1024;
  uint32_t allocRecord(uint32_t size) override;
  void freeRecord(uint32_t address) override { fwram_.release(address); }
  uint32_t firmwareString16(const std::u16string& text);  // permanent
  uint32_t folderPathAddress(const std::u16string& path);  // permanent firmware copy, one per path

  // ---- the saved phone ----
  // Everything that decides what the phone does next, as plain data: the machine (CPU, guest
  // memory), the firmware's tables and devices, its screens and built-in applications. Only
  // between inputs. load replaces this phone's state as a whole; it throws StateError for bytes
  // that do not make a phone of this profile, and the phone is then unusable until a good load.
  void save(StateWriter& out);
  void load(StateReader& in);

 private:
  void saveMachine(StateWriter& out);   // CPU registers, guest memory pages in use
  void loadMachine(StateReader& in);
  void saveFirmware(StateWriter& out);  // kernel, resources, input, devices, monitor, counters
  void loadFirmware(StateReader& in);
  void saveScreens(StateWriter& out);   // GUIs, the screen, built-in applications, idle watch
  void loadScreens(StateReader& in);

  void dispatchSwi(uint32_t number);
  void dispatchService(const ServiceInfo& service, ModuleId caller);
  // A call record's fields up to its result: the caller, the service's name and number.
  void traceCallHead(TraceRecord& record, ModuleId caller, const Module* module, std::string_view svc, uint32_t num);
  // Its arguments, decoded by kind before the call changes anything. The first ones' words are
  // read into words, as many as it holds: the call reads them from there.
  size_t traceArgs(TraceRecord& record, const ServiceInfo& service, std::span<uint32_t> words);
  ModuleId callerOf() ;
  void reportLeak(ModuleId module, const char* what, const std::string& detail);
  bool sendToBook(const std::string& bookName, uint32_t eventCode);  // the sessions manager's page events

  Profile profile_;
  std::vector<ModuleId> running_;  // before the parts whose construction makes records
  emu::GuestMemory memory_;
  emu::Cpu cpu_;
  Registry registry_;
  Heap heap_;
  Heap fwram_;
  ModuleTable modules_;
  TextStore texts_;
  std::unique_ptr<Books> books_;
  Lists lists_{*this};
  Scheduler scheduler_;
  std::unique_ptr<Timers> timers_;
  PhoneFiles files_;
  Trace trace_;
  Images images_;
  Hardware hardware_;
  Levels levels_{hardware_, scheduler_, trace_};
  Vibrator vibrator_{hardware_, scheduler_, levels_};
  MessageBoxes boxes_{texts_, *this, scheduler_, trace_, *books_, modules_};
  Hooks hooks_{*this, *this, modules_, scheduler_, trace_};
  KeyInput keys_{*this, hooks_, hardware_, scheduler_, profile_};
  Stats stats_;
  HostCost hostCost_;

  std::vector<std::string> faultLog_;
  std::vector<CrashReport> crashReports_;
  bool profiling_ = false;
  std::vector<std::function<void()>> modulesChanged_;
  std::vector<std::string>* leaksNoted_ = nullptr;  // while stopModule unloads
  uint64_t instructionsMark_ = 0;  // instructions counted when the running module last changed
  void attributeInstructions();
  bool poweredOn_ = true;
  bool inInput_ = false;
  // The callbacks run so far at one instant, by module (a few modules: a list, kept allocated).
  struct Instant { uint64_t at = 0; std::vector<std::pair<ModuleId, uint32_t>> runs; } instant_;
  std::vector<std::function<void()>> inputEnd_;
  std::vector<std::function<void()>> inputDone_;
  std::map<std::u16string, uint32_t> folderPaths_;
  std::unique_ptr<InactivityWatch> inactivity_;  // after keys_, whose activity it joins

  // Declared last, destroyed first: GUIs, the screen and the built-in applications use the rest.
  std::unique_ptr<Guis> guis_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<apps::BuiltIns> apps_;

  friend struct ServiceCall;
};

}  // namespace fw

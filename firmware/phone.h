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
#include "firmware/books.h"
#include "firmware/files.h"
#include "firmware/hardware.h"
#include "firmware/heap.h"
#include "firmware/images.h"
#include "firmware/lists.h"
#include "firmware/monitor/crash_report.h"
#include "firmware/modules.h"
#include "firmware/registry.h"
#include "firmware/scheduler.h"
#include "firmware/texts.h"
#include "firmware/timers.h"
#include "firmware/trace.h"

namespace fw {

class InactivityWatch;

class Guis;
class Screen;
namespace apps {
class BuiltIns;
}

struct Profile {
  uint32_t chip = 0x8040;
  int width = 240, height = 320;
  std::string language = "en";
  int model = 0;                  // cell-name file's phone table index: where the cell record sits
  uint64_t idleMs = 15000;        // standby idle time before the screensaver
  uint64_t inactivityMs = 30000;  // idle time before USER_INACTIVITY_EVENT
  bool latin1Glyphs = false;      // units 0x80-0xFF drawn as Latin-1 instead of CP1251
  std::string screensaverBook = "ScreensaverBook";
  std::set<uint32_t> without;     // services the phone lacks
  uint64_t longPressMs = 800, repeatMs = 150;
};

struct MessageBox {
  int id;
  uint32_t header, body;  // TextIds, the firmware's from now on; released when the box closes
  std::u16string headerText, bodyText;  // what they said, kept for checks after the box closed
  uint32_t icon;
  uint32_t timeout;
  uint32_t owner;         // BOOK record or 0
  ModuleId module;
  uint64_t shownAt;
  Scheduler::Handle closes;
};

struct Hook {
  ModuleId module;
  uint32_t fn;
  bool operator==(const Hook&) const = default;
};
struct DeferredCall { ModuleId module; uint32_t fn; };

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

class Phone {
 public:
  Phone(Profile profile, std::filesystem::path folder22);
  ~Phone();
  Phone(const Phone&) = delete;
  Phone& operator=(const Phone&) = delete;

  // ---- what a user or a scenario does ----
  // Loads a module image and calls its main. Throws emu::LoadError for a bad image.
  ModuleId start(const std::string& path);
  void keyEvent(int key, uint32_t mode);     // one raw key event
  void press(int key);                       // short press and release
  void hold(int key, uint64_t ms);           // held press: long press, repeats, release
  void keyDown(int key);                     // the two halves of a hold, for live use
  void keyUp(int key);
  void power(bool longPress);                // the on/off key
  void wait(uint64_t ms);                    // advances virtual time through what is due
  bool about(const std::string& bookName);   // sessions manager: About; false: no such book
  bool terminate(const std::string& bookName);
  void setKeyLock(bool on);

  // ---- what the firmware and the trace see ----
  uint64_t now() const { return scheduler_.now(); }
  const Profile& profile() const { return profile_; }
  bool poweredOn() const { return poweredOn_; }
  Hardware& hardware() { return hardware_; }
  const std::vector<MessageBox>& boxesShown() const { return boxesShown_; }
  std::vector<const MessageBox*> boxesOpen() const;
  Books& books() { return *books_; }
  Lists& lists() { return lists_; }
  ModuleTable& modules() { return modules_; }
  TextStore& texts() { return texts_; }
  Heap& heap() { return heap_; }
  Heap& firmwareRam() { return fwram_; }
  Timers& timers() { return timers_; }
  PhoneFiles& files() { return files_; }
  Screen& screen() { return *screen_; }
  Guis& guis() { return *guis_; }
  apps::BuiltIns& apps() { return *apps_; }
  Images& images() { return images_; }
  InactivityWatch& inactivity() { return *inactivity_; }
  Trace& trace() { return trace_; }
  Registry& registry() { return registry_; }
  emu::GuestMemory& memory() { return memory_; }
  emu::Cpu& cpu() { return cpu_; }
  Scheduler& scheduler() { return scheduler_; }
  const Stats& stats() const { return stats_; }
  const std::vector<std::string>& faultLog() const { return faultLog_; }  // one line per fault
  const std::vector<CrashReport>& crashReports() const { return crashReports_; }
  std::map<int, ModuleId>& fileOwners() { return fileOwners_; }
  const std::vector<Hook>& keyHooks() const { return keyHooks_; }
  bool powerMenuOpen() const { return powerMenu_.open; }
  int powerMenuCursor() const { return powerMenu_.cursor; }
  static std::span<const char* const> powerMenuItems();
  const std::map<uint32_t, std::vector<Hook>>& eventHooks() const { return eventHooks_; }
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

  // ---- how built-in applications take part ----
  // Key events that no hook kept go to these, newest first, until one answers true. They see
  // events also while the keypad is locked (and decide for themselves).
  using KeyHandler = std::function<bool(int key, uint32_t mode)>;
  void addKeyHandler(KeyHandler handler) { keyHandlers_.push_back(std::move(handler)); }
  // Run at the end of every input, after deferred calls and unloads (repaints happen here).
  void onInputEnd(std::function<void()> fn) { inputEnd_.push_back(std::move(fn)); }
  // Run for every key event, before the hooks, and for the on/off key (idle timers restart here).
  void onKeyActivity(std::function<void()> fn) { keyActivity_.push_back(std::move(fn)); }

  // ---- used by the services and built-in applications ----
  // Runs an input to the end: the action, then deferred calls, unloads, repaint.
  void input(const std::function<void()>& action);
  // Calls guest code on behalf of module; nullopt when it faulted (already reported). Inside a
  // SWI handler a fault ends the outer call too (GuestUnwind).
  std::optional<uint32_t> callGuest(ModuleId module, uint32_t address,
                                    std::initializer_list<uint32_t> args);
  // The module whose code is running now (kFirmware when none).
  ModuleId runningModule() const { return running_.empty() ? kFirmware : running_.back(); }

  bool raiseEvent(uint32_t code);  // event hooks, newest first; true when one took it
  void sendPageEvent(uint32_t bookRecord, uint32_t eventCode);
  int showBox(uint32_t header, uint32_t body, uint32_t icon, uint32_t timeout, uint32_t owner,
              ModuleId module);
  void closeBox(int id);
  void setLevel(Device device, int level);
  void startVibrator(uint32_t onMs, uint32_t offMs, uint32_t count);
  void stopVibrator();
  void freeBook(uint32_t record);   // BookFree: close callback, then the record
  void defer(ModuleId module, uint32_t fn);
  void setKeyHook(ModuleId module, uint32_t fn, bool add);
  void setEventHook(ModuleId module, uint32_t event, uint32_t fn, bool add);
  // Arms timer (a dormant or pending one of module), or a new one when timer is null; answers
  // its id, 0 when no id is free.
  uint16_t startTimer(ModuleId module, uint32_t ms, uint32_t callback, uint32_t value, Timer* timer);
  uint32_t stopTimer(Timer& timer);  // 1 when it was pending
  uint32_t folderPathAddress(const std::u16string& path);  // permanent firmware copy
  void unload(Module& module);      // leak check, then the image is freed and poisoned
  void powerOff();
  void reportFault(ModuleId suspect, const emu::Fault& fault);
  void reportOverrun(ModuleId module, const HeapBlock& block);
  // How many bytes a service may write at address: to the end of its heap block, stack, module
  // image or memory region.
  uint32_t writableBytes(uint32_t address);

  // Firmware RAM helpers for records the applets read.
  uint32_t allocRecord(uint32_t size);
  uint32_t firmwareString16(const std::u16string& text);  // permanent

 private:
  void dispatchSwi(uint32_t number);
  void dispatchService(const ServiceInfo& service, ModuleId caller);
  Json traceArgs(const ServiceInfo& service);  // decoded before the call changes anything
  void traceCall(const ServiceInfo& service, ModuleId caller, Json args, uint32_t result);
  ModuleId callerOf() ;
  bool deliverKey(int key, uint32_t mode);  // key hooks, newest first; true when kept
  // Calls hooks newest first until one's answer passes takes; a hook that an earlier one removed
  // (live no longer holds it) is skipped. True when one took it.
  bool runHooks(const std::vector<Hook>& hooks, const std::function<const std::vector<Hook>*()>& live,
                std::initializer_list<uint32_t> args, bool (*takes)(uint32_t));
  bool powerMenuKey(int key, uint32_t mode);
  void scheduleHeld(int key, uint64_t delay);
  void runDeferred();
  void closeBoxesOf(uint32_t bookRecord);
  void reportLeak(ModuleId module, const char* what, const std::string& detail);
  void registerServices();

  Profile profile_;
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
  Timers timers_;
  PhoneFiles files_;
  Trace trace_;
  Images images_;
  Hardware hardware_;
  Stats stats_;

  std::vector<Hook> keyHooks_;
  std::map<uint32_t, std::vector<Hook>> eventHooks_;
  std::vector<DeferredCall> deferred_;
  std::vector<MessageBox> boxesShown_;
  std::vector<int> openBoxes_;
  int nextBox_ = 1;
  std::vector<ModuleId> running_;
  std::map<int, ModuleId> fileOwners_;  // open file handle -> module
  std::vector<std::string> faultLog_;
  std::vector<CrashReport> crashReports_;
  bool profiling_ = false;
  std::vector<std::function<void()>> modulesChanged_;
  std::vector<std::string>* leaksNoted_ = nullptr;  // while stopModule unloads
  uint64_t instructionsMark_ = 0;  // instructions counted when the running module last changed
  void attributeInstructions();
  bool poweredOn_ = true;
  bool inInput_ = false;
  Scheduler::Handle vibratorStops_;
  // One 16-bit word per timer id, whose address the timer's callback receives: a fixed table, so
  // that the dormant timers piling up (every TimerStart makes one) take no firmware RAM.
  uint32_t timerIdWords_ = 0;
  struct HeldKey { int key; bool longSent; Scheduler::Handle next; };
  std::vector<HeldKey> held_;
  struct PowerMenu { bool open = false; int cursor = 0; } powerMenu_;
  std::vector<KeyHandler> keyHandlers_;
  std::vector<std::function<void()>> inputEnd_;
  std::vector<std::function<void()>> keyActivity_;
  std::map<std::u16string, uint32_t> folderPaths_;
  std::unique_ptr<InactivityWatch> inactivity_;  // after keyActivity_, which it joins

  // Declared last, destroyed first: GUIs, the screen and the built-in applications use the rest.
  std::unique_ptr<Guis> guis_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<apps::BuiltIns> apps_;

  friend struct ServiceCall;
};

}  // namespace fw

// The phone as its front ends see it: the one header that `run`, `serve` and the benchmarks
// include. Inputs go in (keys down and up, the on/off key among them, and the state commands of
// the scenario language), one snapshot value of what a user or the firmware sees comes out, with
// the frame buffer and a subscription to the trace. The firmware does long presses and repeats
// itself. What is included here is the firmware's vocabulary (the profile, devices and levels,
// clock and date formats, named constants, text units, trace record kinds and lines), never its
// machinery, nor the JSON library or the file system library: paths are strings here, and a front
// end that builds or reads JSON includes core/json.h.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "emulator/debugger.h"
#include "firmware/apps/clock.h"
#include "firmware/constants.h"
#include "firmware/devices/hardware.h"
#include "firmware/input/key_release.h"
#include "firmware/logic/hex.h"
#include "firmware/logic/text_units.h"
#include "firmware/monitor/crash_report.h"
#include "firmware/monitor/trace_line.h"
#include "firmware/profile.h"

namespace fw {
class Phone;
}

namespace core {

class History;
struct KeyframeRule;

// The on/off key, for keyDown, keyUp and hold: it is not a keypad key and has no code of its
// own. Scenarios (`hold POWER 1s`) and the page's key requests name it POWER.
inline constexpr int kOnOffKey = -1;
inline constexpr std::string_view kOnOffKeyName = "POWER";
bool isOnOffKeyName(std::string_view word);  // POWER, in any case

// How a key that was down came up.
using Release = fw::KeyRelease;  // None: it was not down

struct BoxView {
  int id;
  std::u16string header, body;       // units as stored
  uint32_t icon, timeout;
  std::optional<std::string> owner;  // the owning book's name; "?" once that book is gone
  std::string module;                // who showed it, "" for the firmware
  std::string picture;               // the phone path of the registered picture it shows, or ""
  uint64_t shownAt;
  bool open;
};

struct BookView { std::string name, module; };
struct SessionView {
  int id;
  bool standby;
  std::vector<BookView> books;  // bottom first
};

struct Counted {
  std::string name;
  uint64_t count = 0;  // calls, instructions or host nanoseconds
};

// A loaded module and what it holds now, with what it has done so far.
struct ModuleView {
  std::string name;
  uint32_t base = 0, size = 0;
  int pendingTimers = 0, heapBlocks = 0, texts = 0, hooks = 0, openFiles = 0;
  uint64_t heapBytes = 0;
  uint32_t id = 0;
  std::string path;  // of its image
  bool alive = true;
  int dormantTimers = 0, books = 0;
  uint64_t instructions = 0;           // guest instructions run in its code
  uint64_t servicesCalled = 0;
  std::vector<Counted> calls;          // by service, most called first
  std::vector<Counted> functions;      // while profiling: instructions by function, most first
  std::vector<Counted> serviceNanos;   // while profiling: host time by service, costliest first
};

// A text drawn in the current frame: by an applet, or a label of the firmware's own.
struct DrawnTextView {
  std::u16string units;  // empty for an icon line
  std::u16string shown;  // the units as the phone shows them (CP1251 units as Cyrillic letters)
  bool iconLine;
};

// The list menu in front, as its last repaint asked for its texts.
struct ListView {
  std::u16string title;
  std::vector<std::u16string> items, seconds;
  int cursor, count;
  std::u16string leftSoftKey, middleSoftKey, rightSoftKey;
  bool optionsOpen;
  std::vector<std::u16string> options;
};

struct CoreStats {
  uint64_t servicesCalled, leaks, faults;
  uint64_t heapUsed, heapPeak, firmwareRamUsed, texts;
  uint64_t repaints, screenChanges;
};

// Everything observable at one moment, as plain values.
struct Snapshot {
  uint64_t now;
  bool poweredOn;
  int vibrator, torch, backlight;  // levels, 0 = off
  fw::Battery battery;
  bool keyLocked, silent;
  uint32_t missedEvents;
  std::vector<uint8_t> cell;  // the current-cell record's bytes; empty when the model has none
  bool powerMenuOpen;
  int powerMenuCursor;
  bool screensaverUp;
  fw::apps::DateTime clock;
  uint8_t dateFormat, timeFormat;
  bool audio, video;
  uint16_t radio;  // the tuned frequency in 100 kHz while the radio is on, else 0
  std::vector<BoxView> boxes;  // every box shown so far, in order
  std::vector<SessionView> sessions;
  std::vector<ModuleView> modules;  // the loaded ones
  std::vector<DrawnTextView> drawn;
  std::optional<ListView> list;
  CoreStats stats;
  std::vector<std::string> faultLog;  // one line per fault

  int level(fw::Device device) const;
  // True when some text drawn in the current frame holds this text, as stored or as shown.
  bool showsText(std::u16string_view text) const;
};

// A picture of the display, 32-bit ARGB, row by row.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t at(int x, int y) const { return argb[size_t(y) * width + x]; }
};

class PhoneCore {
 public:
  PhoneCore(fw::Profile profile, std::string folder22);
  ~PhoneCore();
  PhoneCore(const PhoneCore&) = delete;
  PhoneCore& operator=(const PhoneCore&) = delete;

  // ---- inputs ----
  // Loads a module image and calls its main; the reason when the image is refused.
  std::optional<std::string> start(const std::string& path);
  void keyDown(int key);     // a key, or kOnOffKey, goes down
  Release keyUp(int key);    // and comes up
  void press(int key);       // short press and release at once
  void hold(int key, uint64_t ms);  // down, the time passes, up
  void keyEvent(int key, uint32_t mode);  // one raw key event
  void power(bool longPress);             // the on/off key pressed short or long at once
  void wait(uint64_t ms);
  bool about(const std::string& bookName);  // false: no such book
  bool terminate(const std::string& bookName);
  void setKeyLock(bool on);

  // ---- the state commands: each is an input of its own, with the repaint at its end ----
  void setClock(const fw::apps::DateTime& at);
  void setDateFormat(uint8_t code);
  void setTimeFormat(uint8_t code);
  void setBattery(const fw::Battery& battery);
  void setMissedEvents(uint32_t bits);
  void setSilent(bool silent);
  bool setCell(std::span<const uint8_t> bytes);  // false: this phone model has no cell record
  static int cellRecordSize();
  void screensaver();
  void standby();
  void playAudio(const std::u16string& path);
  void stopAudio();
  void radioOn(uint16_t frequency);
  static int radioPresets();
  void setRadioPreset(int index, uint16_t frequency, const std::u16string& name);  // index from 0
  void radioOff();
  void startVideo();
  void stopVideo();
  void inactive();  // the idle event, now
  // Folder 22 changed from outside the phone (a scenario's file lines, the page's editor): a
  // file written whole (see fw::replaceFile; the problem, or "" once written) or removed.
  std::string writeFile(const std::string& name, std::string_view bytes);
  void removeFile(const std::string& name);

  // ---- observables ----
  uint64_t now() const;
  const fw::Profile& profile() const;
  std::optional<uint64_t> nextDue() const;  // when something is due next on the virtual clock
  Snapshot snapshot();
  CoreStats stats();  // the counters of the snapshot alone
  // Brings the screen up to date with what the firmware draws itself (an empty input), as a
  // screenshot does before it is taken.
  void refresh();
  Frame frame();   // what the display holds
  Frame shown();   // as a person sees it: dimmed by the backlight
  std::vector<uint8_t> png();
  bool writePng(const std::string& path);
  uint64_t screenChanges();  // counts every change of what is shown
  // Runs fn after every input, once the screen is repainted: where a recording of the display
  // looks for a new picture.
  void afterInput(std::function<void()> fn);
  const fw::LevelTimeline& levelTimeline();
  // A text as the display shows it (units 0x80-0xFF as the profile's glyphs).
  std::u16string asShown(std::u16string_view units) const;
  // A folder-22 name on the host; nullopt for a name that would leave the folder.
  std::optional<std::string> folder22Path(const std::string& name) const;
  std::string folder22() const;

  // ---- the trace ----
  // Each subscriber names the record kinds it wants; a record nobody wants is never built. A
  // line subscriber takes each record as its JSON text; the other, called with a const Json&,
  // parsed into a JSON value (core/json.h defines it).
  using LineSink = fw::TraceLineSink;
  int subscribeLines(fw::TraceKinds kinds, LineSink sink);
  template <class JsonSink>
  int subscribe(fw::TraceKinds kinds, JsonSink sink);
  void resubscribe(int id, fw::TraceKinds kinds);

  // ---- measuring ----
  void repaint();  // the whole screen drawn again, as an input
  void setInstructionCounting(bool on);
  uint64_t instructionsExecuted() const;

  // ---- debugging and profiling ----
  // The live modules, or with unloaded every module loaded since the phone started.
  std::vector<ModuleView> modules(bool unloaded = false);
  // Counts guest instructions per translated block and times the services while on.
  void setProfiling(bool on);
  // Unloads a live module at once (as a fault would); answers what it left behind, each leak
  // as "what: detail".
  std::vector<std::string> stopModule(uint32_t id);
  const std::vector<fw::CrashReport>& crashReports() const;
  // Called after a module image is loaded (before its main runs) and after one is unloaded.
  void onModulesChanged(std::function<void()> fn);
  // The guest as a debugger sees it. Registers 0-15, 16 the CPSR; memory through the guest
  // memory's bounds checks (false: not all of it is mapped). Breakpoints and watchpoints take
  // effect while a debugger is attached, which also makes fault pcs exact.
  void attachDebugger(emu::Debugger* debugger);  // null detaches
  uint32_t reg(unsigned index) const;
  void setReg(unsigned index, uint32_t value);
  bool readMemory(uint32_t address, std::span<uint8_t> out) const;
  bool writeMemory(uint32_t address, std::span<const uint8_t> bytes);
  void setBreakpoint(uint32_t address, bool on);
  void setWatchpoint(uint32_t address, uint32_t length, emu::WatchKind kind, bool on);
  void stepNext();  // the next guest instruction run stops (emu::Stop::Step)
  // A debugger's call of a guest function (bit 0 set: Thumb) with four register arguments, run
  // as an input on behalf of the module whose code it is; nullopt when it faulted (reported).
  std::optional<uint32_t> callForDebugger(uint32_t address, std::span<const uint32_t, 4> args);
  // What is mapped, as a debugger's memory map shows it.
  struct Region {
    uint32_t base, size;
    bool writable;
    std::string name;
  };
  std::vector<Region> memoryRegions() const;

  // ---- saved states ----
  // The whole phone, with the files of folder 22, as bytes (docs/snapshots.md). Only between
  // inputs; throws std::runtime_error when a folder-22 file cannot be read.
  std::vector<uint8_t> saveState();
  // Replaces the phone and the files of folder 22 with a saved state. The reason when it is
  // refused (another format version, a cut or damaged file, another phone profile); both are
  // then as they were.
  std::optional<std::string> restoreState(std::span<const uint8_t> bytes);
  // The profile a saved state was made on, to build a phone it fits; the reason when the bytes
  // are no saved state.
  static std::variant<fw::Profile, std::string> savedProfile(std::span<const uint8_t> bytes);

  void stopAtCount(uint64_t count);  // see emu::Cpu::stopAtCount

  // ---- the history (core/history.h) ----
  // From now on every input is recorded. Only at the phone's boot, before any input: throws
  // std::logic_error later, std::runtime_error when folder 22 cannot be copied.
  void beginHistory();
  void beginHistory(const KeyframeRule& keyframes);  // with keyframes kept by that rule
  const History* history() const { return history_; }

  // The firmware behind the core, for tests of the firmware itself.
  fw::Phone& firmware() { return *phone_; }

 private:
  // Marks an input for as long as it runs; while a history records, the outermost one is noted
  // with how to make it again (and one made while the guest is held inside another, as made
  // then).
  class Input {
   public:
    Input(PhoneCore& core, std::function<void(PhoneCore&)> replay);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

   private:
    PhoneCore& core_;
  };

  void down(int key);
  Release up(int key);

  fw::Phone* phone_;  // owned, deleted by the destructor (a plain pointer keeps <memory> out)
  History* history_ = nullptr;  // owned, as phone_
  int inputDepth_ = 0;
  bool anyInput_ = false;
};

// The phone's reference tables and what a module image holds, as `phonesim` prints them.
// false for a bad image, whose one-line message goes to stderr.
bool printImageInfo(const std::string& path, std::ostream& out);
void printFonts(std::ostream& out);
void printIcons(std::ostream& out);
// The firmware's code that guest code reaches: the stub of each callable service in the ROM.
struct ServiceStub {
  std::string name;
  uint32_t address;
};
std::vector<ServiceStub> serviceStubs();

// The service list; as the Markdown table of docs/firmware.md when markdown is set.
void printServices(std::ostream& out, bool markdown);

// Why the loader would refuse the module image at path (its one-line message), or nullopt when
// the image is sound; nothing is loaded.
std::optional<std::string> checkImage(const std::string& path);

// A picture file (a screenshot's PNG) as a frame, to compare with the screen; nullopt when it
// cannot be read.
std::optional<Frame> readPicture(const std::string& path);

}  // namespace core

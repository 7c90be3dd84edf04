// The phone as `serve` runs it, on its one thread: the runner with its phone, the clock that
// follows the wall clock, the recording of what was done, and what goes out to the page.
#pragma once
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json.h"
#include "phonesim/catalogue.h"
#include "phonesim/run/gif_recorder.h"
#include "phonesim/gdb/stub.h"
#include "phonesim/run/runner.h"
#include "phonesim/serve/clock.h"
#include "phonesim/serve/events.h"
#include "phonesim/serve/player.h"
#include "phonesim/serve/recorder.h"
#include "phonesim/scratch_folder.h"

namespace phonesim::serve {

// A request that cannot be done, with the HTTP status that says why.
struct RequestError : std::runtime_error {
  RequestError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

// The applets the page offers from these folders' catalogues; a name in two folders is offered
// from the first. A catalogue that cannot be read is said once and offers none.
std::vector<CatalogueEntry> offeredApplets(const std::vector<std::filesystem::path>& folders);
// Regular files under root (links are not followed), by name relative to it, sorted, with sizes.
std::vector<std::pair<std::string, uintmax_t>> regularFiles(const std::filesystem::path& root);
// A save made from a version of a file that is no longer the one in folder 22.
struct VersionConflict : RequestError {
  VersionConflict(const std::string& message, std::string current) : RequestError(412, message), current(std::move(current)) {}
  std::string current;  // the version there now, "none" when the file is gone
};

// Where the timeline reaches a moment from: a phone made at this point, then the lines recorded
// after it replayed to the exact millisecond. The session's start is one (a fresh phone and
// folder 22's files, or the saved state the page loaded); the timeline's keyframes, saved states
// taken every so often, are the others.
struct StartPoint {
  uint64_t t = 0;
  std::vector<std::pair<std::string, std::string>> files;  // folder 22 then: name, bytes
  uintmax_t bytes = 0;
  bool whole = true;  // false: folder 22 held more than a recording keeps, and files is empty
  std::vector<uint8_t> state;  // the whole phone then, folder 22 included; empty: made afresh
  size_t next = 0;             // the recording's first line after it
};

class PhoneSession {
 public:
  PhoneSession(RunOptions options, double speed);
  ~PhoneSession();  // the debugger first, while the rest is still there to be told of it
  PhoneSession(const PhoneSession&) = delete;
  PhoneSession& operator=(const PhoneSession&) = delete;

  // ---- what a person does; each is recorded ----
  // Scenario lines; the first that fails throws ScenarioError (those before it stay done). A
  // wait that does not end within one slice of the phone's thread goes on in slices between
  // requests (continueWait), with the lines after it: the answer is ready when all are done,
  // and holds the error of a line that failed, or a 409 RequestError when a later command or a
  // restart cut the wait short. Every command cuts short a wait in progress.
  std::shared_future<void> command(const std::string& text);
  std::shared_future<void> run(std::vector<Command> lines);  // as command, for lines already read
  bool waiting() const { return wait_.has_value(); }
  void continueWait();  // one slice of the wait in progress
  void cancelWait(const std::string& why);
  // One command already read, refused as `command` refuses it (host files, image paths).
  void runCommand(const Command& command);
  ScenarioPlayer& player() { return player_; }
  // action "press", "down" or "up"; key a scenario key name or POWER.
  void key(const std::string& name, const std::string& action);
  // With `expected` (the version the page read), a file that is missing or holds other bytes
  // now is left as it is: RequestError 412 with the version it has.
  void writeFile(const std::string& name, const std::string& bytes, const std::optional<std::string>& expected = {});
  void removeFile(const std::string& name);

  // ---- the display as an animated GIF, in wall-clock time ----
  // A recording belongs to the page (tab) that started it, named by `owner` ("" for a tool).
  // Another cannot start one while it runs, nor stop it unless it takes it over (`takeOver`),
  // which the owner sees in the state.
  void startRecording(const std::string& owner);
  std::string stopRecording(const std::string& owner, bool takeOver);  // the GIF; RequestError when it cannot
  // Unloads a live module by force (recorded as `stop NAME`); answers its name and what it left
  // behind, or nothing when no live module has that id.
  std::optional<fw::Json> stopModule(uint32_t id);

  // ---- the clock ----
  void catchUp(WallClock::time_point wall);  // runs what is due up to the wall clock's target
  void setSpeed(double speed);
  void setPaused(bool paused);
  void step(uint64_t ms);                     // advances virtual time at once (also when paused)
  WallClock::time_point nextWake();            // when catchUp has something to do next

  // ---- a module image rebuilt in the applets folder (reload.cpp) ----
  void catalogueChanged();  // reads the applets folder's catalogue again
  // Reloads each live module of that image from it: stopped, its leaks reported, and started
  // again, the rest of the phone as it is. An image the loader refuses leaves the running module
  // alone. Answers a "reload" event per module, or one with the refusal; none when nothing ran
  // from that image.
  std::vector<fw::Json> imageChanged(const std::filesystem::path& image);
  // ---- saved states (saved_states.cpp) ----
  std::string saveState();  // the phone as a saved state's bytes
  // Replaces the phone with a saved state: RequestError 400 with the reason when it is refused.
  // The recording starts over there, since what came before is not in the state.
  void loadState(const std::string& bytes);
  fw::Json appletsJson() const;  // the catalogue as the page's cards read it

  // ---- what the page reads ----
  fw::Json files();                           // folder 22: [{name, size, kind, version}]
  std::string readFile(const std::string& name);  // its bytes; its version is contentVersion of them
  std::string scenario();
  const std::string& screenPng();
  fw::Json state();                           // hardware, boxes, books and sessions, clock
  // Sends what changed since the last call: frame, state, level changes, trace records, a
  // fault, folder 22's list when the phone changed a file.
  void publish(EventHub& hub);
  // What a stream starts with: the phone's size (with the timeline's state when given), the
  // frame, the state, the last 30 s of levels.
  std::vector<std::string> welcome(const fw::Json& travel = nullptr);

  core::PhoneCore& phone() { return runner_.phone(); }

  // ---- the timeline (timeline.h) ----
  const StartPoint& startPoint() const { return start_; }
  void setStartPoint(StartPoint start) { start_ = std::move(start); }  // a phone made at another session's
  const Recorder& recorder() const { return recorder_; }
  const RunOptions& options() const { return runner_.options(); }
  // Runs recorded lines at once, waits included, each recorded again as it was: how a phone is
  // taken to a moment. A line that fails throws ScenarioError.
  void replay(const std::string& lines);
  // A folder 22 of its own, removed with the session (a phone the timeline replays).
  void keepFolder(std::unique_ptr<ScratchFolder> folder) { folder_ = std::move(folder); }
  // Pauses the clock at the phone's time now: none of the time the session took to make counts.
  void holdStill();
  // The phone put at a saved state, the recording untouched (a phone the timeline replays from
  // a keyframe); RequestError 500 when it does not restore.
  void restoreTo(const std::vector<uint8_t>& state);
  bool paused() const { return pace_.paused(); }
  double speed() const { return pace_.speed(); }
  uint64_t frameSeq() const { return frameSeq_; }  // counts the changed frames published

  // ---- a debugger (serve --gdb) ----
  // Attaches the debugger connected on fd (one at a time: DebugPort turns a second away) and
  // holds the phone until it lets it go on. While held, the clock stands still and the state
  // says where the phone stopped (`held`). Answers the debugger's socket, -1 once it is gone.
  int attachDebugger(int fd, gdb::Stub::Events events);
  int pollDebugger();  // a Ctrl-C that came while the phone was idle; the socket, -1 once gone
  bool debuggerAttached() const { return debugger_ && debugger_->attached(); }

 private:
  void runLine(const Command& command);
  // Runs lines[from...] and settles done, or leaves the rest to a wait that goes on.
  void runLines(std::vector<Command> lines, size_t from, std::promise<void> done);
  struct LongWait {
    Command line;        // the wait, as written
    uint64_t until;      // virtual time at which it ends
    uint64_t chunk;      // virtual ms a step of it runs, fitted to the slice
    std::vector<Command> lines;
    size_t next;         // the line after the wait
    std::promise<void> done;
  };
  void onTrace(const fw::TraceLine& line);
  void onRecorded(const fw::Json& record);  // a record of the kinds taken at all times
  void followPage(bool open);  // the trace pane's records are built only while a page is open
  std::filesystem::path sandboxed(const std::string& name);
  void takeStartFolder();        // folder 22 now, into start_
  std::string folderSnapshot();  // start_'s folder 22, as file commands
  fw::Json stateWithoutTime(const core::Snapshot& now);
  void addTime(fw::Json& state, const core::Snapshot& now);
  // The timeline's changes from number `from` on that are at or after `since`.
  fw::Json levelChanges(uint64_t from, uint64_t since);
  void refreshFrame();

  std::unique_ptr<ScratchFolder> folder_;  // before runner_: the phone goes before its folder
  StartPoint start_;
  Runner runner_;
  std::vector<CatalogueEntry> applets_;  // what the page's applet list offers
  Pace pace_;
  Recorder recorder_;
  bool capturingHolds_ = true;
  uint64_t screenChanges_ = 0;   // the screen's change count when it was last looked at
  bool frameUnsent_ = false;
  std::string png_;
  uint64_t frameSeq_ = 0;
  bool pngStale_ = true;
  fw::Json lastState_;
  uint64_t timelineSent_ = 0;  // the timeline's changes sent so far
  int traceSink_ = 0;
  bool pageOpen_ = false;
  std::string traceBatch_;  // the records for the page since the last publish, as JSON text
  size_t traceBatched_ = 0, traceDropped_ = 0;
  std::vector<fw::Json> faults_;     // reported since the last publish
  std::deque<fw::Json> faultHistory_;  // the latest faults, for a page that opens later
  bool filesTouched_ = false;        // the phone wrote or closed a file since the last publish
  fw::Json filesSent_;
  struct FileStamp {
    uint64_t inode, size;
    int64_t changedNs;
    bool operator==(const FileStamp&) const = default;
  };
  struct KnownVersion {
    FileStamp stamp;
    std::string version;
  };
  std::map<std::string, KnownVersion> versions_;  // folder 22's digests, by name
  std::string versionOf(const std::string& name, uintmax_t size);
  std::unique_ptr<GifRecorder> recording_;
  WallClock::time_point recordingSince_;
  std::optional<LongWait> wait_;
  std::string recordingOwner_;
  std::string recordingEndedBy_;  // who stopped the last recording, for its owner to hear of it
  ScenarioPlayer player_;
  std::unique_ptr<gdb::Stub> debugger_;  // after runner_: detaches before the phone goes
  fw::Json held_;                        // where the debugger holds the phone; null while it runs
};

}  // namespace phonesim::serve

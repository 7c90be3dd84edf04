// Runs scenarios on a phone: every line is checked before anything runs, then executed in order.
#pragma once
#include <cstdint>
#include <filesystem>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/phone_core.h"
#include "firmware/monitor/trace_file.h"
#include "phonesim/run/gif_recorder.h"
#include "phonesim/scenario/scenario.h"
#include "phonesim/run/step.h"

namespace phonesim {

class Runner;

struct RunOptions {
  std::filesystem::path folder22;
  std::filesystem::path applets;   // where Noctavo.elf and the others are
  std::vector<std::filesystem::path> moreApplets;  // folders searched first, in order (serve --applets)
  std::string phoneProfile;        // the named phone profile the scenario starts from; empty: standard
  std::string tracePath;
  uint64_t traceLimit = fw::TraceFile::kDefaultLimit;  // bytes the trace file may take
  std::string shotsDir;
  std::string gifPath;                // the display as an animated GIF, in virtual time
  std::ostream* narration = nullptr;  // what happened, in words; null for silence
  std::function<void(core::PhoneCore&)> phoneCreated;  // once, when the first command needs the phone
  std::function<bool(Runner&)> afterStep;       // run() stops when it answers false
};

class Runner {
 public:
  explicit Runner(RunOptions options);
  ~Runner();

  // Checks every command; throws ScenarioError for the first bad one.
  void prepare(const std::vector<Command>& commands);
  // The same for a scenario's text, read one command at a time: what is kept of each line is
  // its step and where it stands in the text (the narration reads the line again from there).
  void prepareText(std::string text, const std::string& file);
  // Runs what prepare accepted. Failed expectations are collected, not thrown.
  void run();
  // Checks and runs one command at once (what prepare accepted stays pending). A bad command, a
  // step that fails or an expectation that does not hold throws ScenarioError with the message
  // run prints.
  void execute(const Command& command);

  core::PhoneCore& phone();  // created by the first command that needs it, with the profile so far
  // Goes on with another phone (one restored from a saved state): the trace file, the narration
  // and the GIF recording are wired to it as they were to the first; phoneCreated is not run again.
  // Answers the phone it replaced.
  std::unique_ptr<core::PhoneCore> replacePhone(std::unique_ptr<core::PhoneCore> phone);
  fw::Profile& profile() { return profile_; }
  bool phoneStarted() const { return phone_ != nullptr; }
  const std::vector<std::string>& failures() const { return failures_; }
  // For the step running now: a failed expectation, or a failure that stops the run.
  void fail(const std::string& what);
  [[noreturn]] void stop(const std::string& what);
  // A host path as the running scenario writes it: relative to the scenario file's folder.
  std::filesystem::path hostPath(const std::string& written) const;
  std::vector<std::filesystem::path> appletFolders() const;  // moreApplets, then applets
  std::filesystem::path appletPath(const std::string& nameOrPath) const;
  const RunOptions& options() const { return options_; }
  std::ostream* narration() { return options_.narration; }
  uint64_t wallStartMs() const { return wallStart_; }
  // With a GIF path: writes the recording, its last frame lasting until now. Throws
  // std::runtime_error when the file cannot be written.
  void finishGif();

 private:
  struct Source {
    std::string file;
    std::string text;
    size_t firstStep;  // the index of its first step
  };
  struct PreparedStep {
    Step step;
    uint32_t offset;  // where the command's line is first written in its source's text
    uint32_t line;
  };
  struct Where {
    const std::string* file = nullptr;  // a source's file, or the command's that execute runs
    int line = 0;
  };

  void wirePhone();
  Step compile(const Command& command);
  void add(const Command& command, size_t offset);
  Command commandAt(const Source& source, size_t step) const;
  const std::string& narratedHead(size_t at, size_t step, std::optional<Command>& command);

  RunOptions options_;
  fw::Profile profile_;
  std::unique_ptr<core::PhoneCore> phone_;
  std::deque<Source> sources_;
  std::vector<PreparedStep> steps_;
  bool phoneClaimed_ = false;  // a command that needs the phone was accepted
  Where now_;                  // the step running
  std::vector<std::string> failures_;
  static constexpr size_t kNarratedLines = 1024;
  std::unordered_map<uint64_t, std::string> narrated_;  // by source << 32 | offset
  std::unique_ptr<fw::TraceFile> traceFile_;
  std::unique_ptr<GifRecorder> gif_;
  uint64_t gifChanges_ = UINT64_MAX;  // the screen's change count in the last recorded frame
  uint64_t wallStart_;
};

// What runs each command of the language: its compiler in namespace compile (commands.def)
// checks the command's words and gives the step that runs it.
using Compiler = Step (*)(const Command&);
namespace compile {
#define SCENARIO_COMMAND(name, flags, compiler, example) Step compiler(const Command& c);
#include "phonesim/scenario/commands.def"
#undef SCENARIO_COMMAND
}  // namespace compile
// The compiler of a command of the language, by its place in the list (findCommand).
Compiler compilerOf(const CommandInfo& command);

// Expectations: `expect [no] NAME ...`. A check answers a failure text, or nothing when it held.
using Check = std::function<std::optional<std::string>(core::PhoneCore&)>;
using ExpectCompiler = std::function<Check(const Command& c, size_t at, bool negate)>;
using ExpectList = std::vector<std::pair<std::string, ExpectCompiler>>;

// Expectations by concern, gathered into the table.
void addScreenExpectations(ExpectList& list);
void addGuiExpectations(ExpectList& list);
// With --shots: the screen after a step, as DIR/NNNN-COMMAND.png.
void writeStepShot(Runner& runner, size_t step, const Command& command);

// Shared by the command compilers.
uint64_t durationArg(const Command& c, size_t index);
// The length of a `wait` line: one duration of at most kMaxWaitMs (366 days), else c.fail.
constexpr uint64_t kMaxWaitMs = 366ull * 24 * 3600 * 1000;
// The length of a `hold` line: at most an hour.
constexpr uint64_t kMaxHoldMs = 3600ull * 1000;
uint64_t waitLength(const Command& c);
int keyArg(const Command& c, size_t index);
int64_t numberArg(const Command& c, size_t index);
void needArgs(const Command& c, size_t min, size_t max);

// Prints trace records as sentences a person reads; it reads only records of these kinds.
void narrate(std::ostream& out, const fw::TraceLine& record);
inline constexpr fw::TraceKinds kNarratedKinds =
    fw::traceKinds({fw::TraceKind::Load, fw::TraceKind::Unload, fw::TraceKind::Box, fw::TraceKind::Hw,
                    fw::TraceKind::Event, fw::TraceKind::Phone, fw::TraceKind::Fault, fw::TraceKind::Leak});

}  // namespace phonesim

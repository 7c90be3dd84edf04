// Runs scenarios on a phone: every line is checked before anything runs, then executed in order.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "firmware/phone.h"
#include "phonesim/scenario.h"

namespace phonesim {

class Runner;

struct RunOptions {
  std::filesystem::path folder22;
  std::filesystem::path applets;   // where Noctavo.elf and the others are
  std::string tracePath;
  std::string shotsDir;
  std::ostream* narration = nullptr;  // what happened, in words; null for silence
  std::function<void(fw::Phone&)> phoneCreated;  // once, when the first command needs the phone
  std::function<bool(Runner&)> afterStep;       // run() stops when it answers false
};

using Step = std::function<void(Runner&)>;

class Runner {
 public:
  explicit Runner(RunOptions options);
  ~Runner();

  // Checks every command; throws ScenarioError for the first bad one.
  void prepare(const std::vector<Command>& commands);
  // Runs what prepare accepted. Failed expectations are collected, not thrown.
  void run();
  // Checks and runs one command at once (what prepare accepted stays pending). A bad command, a
  // step that fails or an expectation that does not hold throws ScenarioError with the message
  // run prints.
  void execute(const Command& command);

  fw::Phone& phone();  // created by the first command that needs it, with the profile so far
  fw::Profile& profile() { return profile_; }
  bool phoneStarted() const { return phone_ != nullptr; }
  const std::vector<std::string>& failures() const { return failures_; }
  void fail(const Command& command, const std::string& what);
  std::filesystem::path appletPath(const std::string& nameOrPath) const;
  const RunOptions& options() const { return options_; }
  std::ostream* narration() { return options_.narration; }
  uint64_t wallStartMs() const { return wallStart_; }

 private:
  Step compile(const Command& command);
  RunOptions options_;
  fw::Profile profile_;
  std::unique_ptr<fw::Phone> phone_;
  std::vector<std::pair<const Command*, Step>> steps_;
  std::deque<Command> commands_;  // stable: steps refer to their commands
  std::vector<std::string> failures_;
  std::unique_ptr<fw::TraceFile> traceFile_;
  uint64_t wallStart_;
};

// The command table: each entry checks a command's words and gives the step that runs it.
using Compiler = std::function<Step(const Command&)>;
using CommandList = std::vector<std::pair<std::string, Compiler>>;
const CommandList& commandTable();

// Expectations: `expect [no] NAME ...`. A check answers a failure text, or nothing when it held.
using Check = std::function<std::optional<std::string>(fw::Phone&)>;
using ExpectCompiler = std::function<Check(const Command& c, size_t at, bool negate)>;
using ExpectList = std::vector<std::pair<std::string, ExpectCompiler>>;

// Commands and expectations by concern, gathered into the tables.
void addScreenCommands(CommandList& list);
void addScreenExpectations(ExpectList& list);
void addGuiCommands(CommandList& list);
void addGuiExpectations(ExpectList& list);
// With --shots: the screen after a step, as DIR/NNNN-COMMAND.png.
void writeStepShot(Runner& runner, size_t step, const Command& command);

// Shared by the command compilers.
uint64_t durationArg(const Command& c, size_t index);
int keyArg(const Command& c, size_t index);
int64_t numberArg(const Command& c, size_t index);
void needArgs(const Command& c, size_t min, size_t max);
Step compileExpect(const Command& c);

// Prints trace records as sentences a person reads.
void narrate(std::ostream& out, const fw::Json& record);

}  // namespace phonesim

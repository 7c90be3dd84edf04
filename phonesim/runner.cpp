/*
 * Compiles scenario commands into steps and runs them on a phone that is created on first demand.
 * prepare() looks commands up in the command table and queues a step for those it accepts; run()
 * works through that queue in order and then empties it. execute() goes through the same
 * prepare(), but takes its step off the queue at once and turns a failure into a thrown
 * ScenarioError. Steps reach the phone, the profile and the failure list through the Runner passed
 * to them.
 */
#include "phonesim/runner.h"

#include <chrono>

namespace phonesim {
namespace {

uint64_t wallMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The command as it was written, for the narration.
std::string commandLine(const Command& command) {
  std::string line = command.name;
  for (auto& word : command.args) line += " " + (word.quoted ? "\"" + word.text + "\"" : word.text);
  return line;
}

}  // namespace

Runner::Runner(RunOptions options) : options_(std::move(options)), wallStart_(wallMs()) {}
Runner::~Runner() = default;

fw::Phone& Runner::phone() {
  if (!phone_) {
    // The profile is read here, so the commands that shape it have to run before the first call.
    phone_ = std::make_unique<fw::Phone>(profile_, options_.folder22);
    if (!options_.tracePath.empty()) {
      traceFile_ = std::make_unique<fw::TraceFile>(options_.tracePath);
      phone_->trace().addSink([this](const fw::Json& r) { traceFile_->write(r); });
    }
    if (options_.narration)
      phone_->trace().addSink([this](const fw::Json& r) { narrate(*options_.narration, r); });
    if (options_.phoneCreated) options_.phoneCreated(*phone_);
  }
  return *phone_;
}

void Runner::fail(const Command& command, const std::string& what) {
  failures_.push_back(command.file + ":" + std::to_string(command.line) + ": " + what);
}

std::filesystem::path Runner::appletPath(const std::string& nameOrPath) const {
  if (nameOrPath.find('/') == std::string::npos && !nameOrPath.ends_with(".elf"))
    return options_.applets / (nameOrPath + ".elf");
  return nameOrPath;
}

Step Runner::compile(const Command& command) {
  for (auto& [name, compiler] : commandTable())
    if (name == command.name) return compiler(command);
  command.fail("unknown command '" + command.name + "'");
}

void Runner::prepare(const std::vector<Command>& commands) {
  size_t first = commands_.size();
  // Stored before compiling, because a step keeps a pointer to its Command; appending to a deque
  // leaves the existing elements where they are.
  commands_.insert(commands_.end(), commands.begin(), commands.end());
  // Queued steps count too, since they will run before the new ones and may create the phone.
  bool phoneUsed = phoneStarted() || std::any_of(steps_.begin(), steps_.end(), [](auto& s) {
                     return s.first->name != "phone" && s.first->name != "without";
                   });
  for (size_t i = first; i < commands_.size(); i++) {
    const Command& c = commands_[i];
    if ((c.name == "phone" || c.name == "without") && phoneUsed)
      c.fail("'" + c.name + "' must come before the phone is used");
    if (c.name != "phone" && c.name != "without") phoneUsed = true;
    steps_.emplace_back(&commands_[i], compile(c));
  }
}

void Runner::run() {
  size_t number = 0;
  for (auto& [command, step] : steps_) {
    if (options_.narration && command->name != "expect")
      *options_.narration << "> " << commandLine(*command) << "\n";
    step(*this);
    ++number;
    if (!options_.shotsDir.empty()) writeStepShot(*this, number, *command);
    if (options_.afterStep && !options_.afterStep(*this)) break;
  }
  steps_.clear();
}

void Runner::execute(const Command& command) {
  size_t pending = steps_.size();
  prepare({command});
  auto [checked, step] = std::move(steps_.back());
  // Takes off the step just added, so that a later run() does not repeat it.
  steps_.resize(pending);
  size_t failed = failures_.size();
  if (options_.narration) *options_.narration << "> " << commandLine(*checked) << "\n";
  step(*this);
  if (failures_.size() == failed) return;
  std::string located = failures_[failed];
  failures_.resize(failed);
  // ScenarioError puts FILE:LINE in front itself, so the one fail() added is cut off first.
  std::string prefix = checked->file + ":" + std::to_string(checked->line) + ": ";
  throw ScenarioError(checked->file, checked->line,
                      located.starts_with(prefix) ? located.substr(prefix.size()) : located);
}

}  // namespace phonesim

#include "phonesim/run/runner.h"
#include "phonesim/phone_profiles.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>


namespace phonesim {
namespace {

// How many lines a text has: the most commands it can hold.
size_t lineCount(std::string_view text) {
  size_t lines = 1;
  for (const char* at = text.data(), *end = at + text.size();
       (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr; ++at) {
    ++lines;
  }
  return lines;
}

uint64_t wallMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

Runner::Runner(RunOptions options) : options_(std::move(options)), wallStart_(wallMs()) {
  if (options_.phoneProfile.empty()) return;
  const PhoneProfile* named = findPhoneProfile(options_.phoneProfile);
  if (!named) throw std::invalid_argument("no phone profile '" + options_.phoneProfile + "'");
  profile_ = named->phone;
}
Runner::~Runner() = default;

core::PhoneCore& Runner::phone() {
  if (!phone_) {
    phone_ = std::make_unique<core::PhoneCore>(profile_, options_.folder22);
    if (!options_.tracePath.empty()) {
      traceFile_ = std::make_unique<fw::TraceFile>(options_.tracePath, options_.traceLimit);
      if (!traceFile_->ok()) throw std::runtime_error("cannot write the trace file " + options_.tracePath);
    }
    if (!options_.gifPath.empty())
      gif_ = std::make_unique<GifRecorder>(phone_->profile().width, phone_->profile().height);
    wirePhone();
    if (options_.phoneCreated) options_.phoneCreated(*phone_);
  }
  return *phone_;
}

std::unique_ptr<core::PhoneCore> Runner::replacePhone(std::unique_ptr<core::PhoneCore> phone) {
  std::swap(phone_, phone);
  wirePhone();
  return phone;
}

void Runner::wirePhone() {
  if (traceFile_) phone_->subscribeLines(fw::kAllTraceKinds, [this](const fw::TraceLine& r) { traceFile_->write(r.text); });
  if (options_.narration)
    phone_->subscribeLines(kNarratedKinds, [this](const fw::TraceLine& r) { narrate(*options_.narration, r); });
  if (gif_) {
    phone_->afterInput([this] {
      if (phone_->screenChanges() == gifChanges_) return;
      gifChanges_ = phone_->screenChanges();
      gif_->add(phone_->shown().argb, phone_->now());
    });
  }
}

void Runner::finishGif() {
  if (!gif_) return;
  std::string bytes = gif_->finish(phone_->now());
  gif_.reset();
  std::ofstream out(options_.gifPath, std::ios::binary | std::ios::trunc);
  if (!out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush())
    throw std::runtime_error("cannot write " + options_.gifPath);
}

void Runner::fail(const std::string& what) {
  failures_.push_back(*now_.file + ":" + std::to_string(now_.line) + ": " + what);
}

void Runner::stop(const std::string& what) { throw ScenarioError(*now_.file, now_.line, what); }

std::filesystem::path Runner::hostPath(const std::string& written) const {
  std::filesystem::path path(written);
  if (path.is_absolute() || !now_.file) return path;
  return std::filesystem::path(*now_.file).parent_path() / path;
}

std::vector<std::filesystem::path> Runner::appletFolders() const {
  std::vector<std::filesystem::path> folders = options_.moreApplets;
  folders.push_back(options_.applets);
  return folders;
}

std::filesystem::path Runner::appletPath(const std::string& nameOrPath) const {
  if (!isImagePath(nameOrPath)) {
    std::error_code error;
    for (auto& folder : options_.moreApplets)
      if (std::filesystem::exists(folder / (nameOrPath + ".elf"), error)) return folder / (nameOrPath + ".elf");
    return options_.applets / (nameOrPath + ".elf");
  }
  return hostPath(nameOrPath);
}

Step Runner::compile(const Command& command) {
  const CommandInfo* info = findCommand(command.name);
  if (!info) command.fail("unknown command '" + command.name + "'");
  if (info->flags & kBeforeStart) {
    if (phoneClaimed_ || phoneStarted()) command.fail("'" + command.name + "' must come before the phone is used");
  } else {
    phoneClaimed_ = true;
  }
  return compilerOf(*info)(command);
}

void Runner::add(const Command& command, size_t offset) {
  steps_.push_back({compile(command), uint32_t(offset), uint32_t(command.line)});
}

void Runner::prepare(const std::vector<Command>& commands) {
  for (const Command& command : commands) {
    // Each command is kept as its printed line; one source per run of commands from one file.
    if (sources_.empty() || sources_.back().file != command.file)
      sources_.push_back({command.file, "", steps_.size()});
    std::string& text = sources_.back().text;
    size_t offset = text.size();
    text += scenarioLine(command) + "\n";
    add(command, offset);
  }
}

void Runner::prepareText(std::string text, const std::string& file) {
  const Source& source = sources_.emplace_back(Source{file, std::move(text), steps_.size()});
  steps_.reserve(steps_.size() + lineCount(source.text));
  ScenarioReader reader(source.text, file);
  Command command;
  // Steps kept by the line as written: a long scenario repeats a few lines (a key storm is two
  // lines over and over), and copying a step costs less than reading and compiling its line
  // again. A repeated line is passed over unread; its step points at the line's first place in
  // the text (the same words, so the same command), which the narration's look-up keys on. A
  // command that must come before the phone is used is compiled every time, for its check.
  constexpr size_t kKeptSteps = 1024;
  struct Kept {
    Step step;
    uint32_t offset;  // where the line is first written
  };
  std::unordered_map<std::string_view, Kept> compiled;
  while (true) {
    if (!compiled.empty()) {
      if (auto known = compiled.find(reader.pendingLine()); known != compiled.end()) {
        reader.skipLine();
        steps_.push_back({known->second.step.copy(), known->second.offset, uint32_t(reader.lineNumber())});
        continue;
      }
    }
    if (!reader.next(command)) break;
    const size_t offset = reader.commandOffset();
    add(command, offset);
    if (command.hasBody || hasFlag(command.name, kBeforeStart)) continue;
    if (Step copy = steps_.back().step.copy()) {
      const size_t end = source.text.find('\n', offset);
      const std::string_view written = std::string_view(source.text).substr(offset, end == std::string::npos ? end : end - offset);
      if (compiled.size() >= kKeptSteps) compiled.clear();
      compiled.emplace(written, Kept{std::move(copy), uint32_t(offset)});
    }
  }
}

Command Runner::commandAt(const Source& source, size_t step) const {
  ScenarioReader reader(source.text, source.file, steps_[step].offset, int(steps_[step].line));
  return *reader.next();
}

// The narration's line for a step ("" for a check), kept by where its line is first written
// (a repeated line's step points there): scenarios repeat their lines (a key storm is two lines
// over and over), and reading one again costs more than running it.
const std::string& Runner::narratedHead(size_t at, size_t step, std::optional<Command>& command) {
  const uint64_t key = uint64_t(at) << 32 | steps_[step].offset;
  if (auto known = narrated_.find(key); known != narrated_.end()) return known->second;
  if (!command) command = commandAt(sources_[at], step);
  if (narrated_.size() >= kNarratedLines) narrated_.clear();
  std::string head = hasFlag(command->name, kCheck) ? "" : "> " + commandHead(*command) + "\n";
  return narrated_.emplace(key, std::move(head)).first->second;
}

void Runner::run() {
  const bool shots = !options_.shotsDir.empty();
  size_t at = 0;  // the source of the step: steps run in order, so it only moves on
  for (size_t i = 0; i < steps_.size(); i++) {
    while (at + 1 < sources_.size() && sources_[at + 1].firstStep <= i) ++at;
    const Source& source = sources_[at];
    now_ = {&source.file, int(steps_[i].line)};
    std::optional<Command> command;
    if (shots) command = commandAt(source, i);
    if (options_.narration) {
      if (const std::string& head = narratedHead(at, i, command); !head.empty()) *options_.narration << head;
    }
    steps_[i].step(*this);
    if (shots) writeStepShot(*this, i + 1, *command);
    if (options_.afterStep && !options_.afterStep(*this)) break;
  }
  steps_.clear();
  sources_.clear();
  narrated_.clear();  // keyed by place in the sources
  now_ = {};
}

void Runner::execute(const Command& command) {
  Step step = compile(command);
  size_t failed = failures_.size();
  Where before = now_;
  now_ = {&command.file, command.line};
  struct Restore {
    Runner& runner;
    Where where;
    ~Restore() { runner.now_ = where; }
  } restore{*this, before};
  if (options_.narration) *options_.narration << "> " << commandHead(command) << "\n";
  step(*this);
  if (failures_.size() == failed) return;
  std::string located = failures_[failed];
  failures_.resize(failed);
  std::string prefix = command.file + ":" + std::to_string(command.line) + ": ";
  throw ScenarioError(command.file, command.line, located.starts_with(prefix) ? located.substr(prefix.size()) : located);
}

}  // namespace phonesim

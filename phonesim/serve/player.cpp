/*
 * Plays a parsed scenario one line at a time on the session it is given. step starts the line at
 * next_ and either finishes it at once or leaves its future in running_, which later steps poll
 * without blocking. finish turns the future's outcome into the line's status, and state reports
 * the whole play as JSON.
 */
#include "phonesim/serve/player.h"

#include "phonesim/run/runner.h"
#include "phonesim/serve/session.h"

namespace phonesim::serve {

void ScenarioPlayer::load(const std::string& text, const std::string& name) {
  std::vector<Command> commands = parseScenario(text, name);
  Runner(RunOptions{}).prepare(commands);  // every line checked before any runs, as run does
  std::vector<Line> lines;
  for (Command& command : commands) {
    lines.emplace_back();
    lines.back().command = std::move(command);
  }
  // The old play is replaced only from here on, so a text that fails to parse or prepare leaves it
  // as it was.
  name_ = name;
  lines_ = std::move(lines);
  next_ = 0;
  ended_ = false;
  running_ = {};
}

namespace {
bool ready(const std::shared_future<void>& done) {
  return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
}  // namespace

bool ScenarioPlayer::step(PhoneSession& session) {
  if (running_.valid()) {  // a wait that goes on in slices of the phone's thread
    if (!ready(running_)) return false;
    // next_ moved on when the line was started, so the running line is the one before it.
    finish(lines_[next_ - 1]);
    return true;
  }
  if (ended_ || next_ >= lines_.size()) return false;
  Line& line = lines_[next_++];
  running_ = session.run({line.command});
  if (!ready(running_)) {
    line.status = "running";
    return false;
  }
  finish(line);
  return true;
}

void ScenarioPlayer::finish(Line& line) {
  bool check = hasFlag(line.command.name, kCheck);
  try {
    // running_ is emptied before get can throw; otherwise a failed line would still look like a
    // running one to step and state.
    std::exchange(running_, {}).get();
    line.status = check ? "held" : "done";
  } catch (const ScenarioError& e) {
    line.status = check ? "failed" : "error";
    line.message = e.what();
    ended_ = !check;
  } catch (const RequestError& e) {  // a wait cut short by a later command or a restart
    line.status = "error";
    line.message = e.what();
    ended_ = true;
  }
}

fw::Json ScenarioPlayer::state() const {
  fw::Json lines = fw::Json::array();
  size_t held = 0, failed = 0;
  std::string error;
  for (const Line& line : lines_) {
    std::string text = line.command.hasBody ? commandHead(line.command) + " <<…" : scenarioLine(line.command);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back({{"line", line.command.line}, {"text", text}, {"status", line.status}, {"message", line.message}});
    held += line.status == "held";
    failed += line.status == "failed";
    if (line.status == "error") error = line.message;
  }
  // next_ reaches the end as soon as the last line starts, so finished also needs running_ to be
  // empty.
  return {{"name", name_},   {"lines", lines},   {"next", next_}, {"finished", (ended_ || next_ >= lines_.size()) && !running_.valid()},
          {"held", held},    {"failed", failed}, {"error", error.empty() ? fw::Json(nullptr) : fw::Json(error)}};
}

}  // namespace phonesim::serve

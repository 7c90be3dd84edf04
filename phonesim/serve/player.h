// A scenario played in the page, line by line, on the phone serve runs: the same parser and the
// same runner as `phonesim run`, so each line does and checks what it does there. A failed
// expectation is noted and the play goes on; any other failure ends it, as it ends a run.
#pragma once
#include <future>
#include <string>
#include <vector>

#include "core/json.h"
#include "phonesim/scenario/scenario.h"

namespace phonesim::serve {

class PhoneSession;

class ScenarioPlayer {
 public:
  // Reads a scenario's text (ScenarioError for a bad line, with its file and line); every line
  // is pending after it.
  void load(const std::string& text, const std::string& name);
  // Runs the next line; false when there is none left, the play has ended, or a wait is still
  // running: a long wait goes on in slices of the phone's thread (the server answers meanwhile),
  // and a later step finds it done.
  bool step(PhoneSession& session);
  // {name, lines [{line, text, status, message}], next, finished, held, failed, error}; status is
  // pending, running (a wait going on), done, held (an expectation that held), failed (one that
  // did not) or error.
  fw::Json state() const;

 private:
  struct Line {
    Command command;
    std::string status = "pending", message;
  };
  std::string name_;
  std::vector<Line> lines_;
  void finish(Line& line);  // the status of the line whose run has ended
  size_t next_ = 0;
  bool ended_ = false;  // a line failed as a run would stop
  std::shared_future<void> running_;
};

}  // namespace phonesim::serve

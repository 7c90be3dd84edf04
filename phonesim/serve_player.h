// A scenario played in the page, line by line, on the phone serve runs: the same parser and the
// same runner as `phonesim run`, so each line does and checks what it does there. A failed
// expectation is noted and the play goes on; any other failure ends it, as it ends a run.
#pragma once
#include <string>
#include <vector>

#include "firmware/trace_record.h"
#include "phonesim/scenario.h"

namespace phonesim::serve {

class PhoneSession;

class ScenarioPlayer {
 public:
  // Reads a scenario's text (ScenarioError for a bad line, with its file and line); every line
  // is pending after it.
  void load(const std::string& text, const std::string& name);
  // Runs the next line; false when there is none left or the play has ended.
  bool step(PhoneSession& session);
  // {name, lines [{line, text, status, message}], next, finished, held, failed, error}; status is
  // pending, done, held (an expectation that held), failed (one that did not) or error.
  fw::Json state() const;

 private:
  struct Line {
    Command command;
    std::string status = "pending", message;
  };
  std::string name_;
  std::vector<Line> lines_;
  size_t next_ = 0;
  bool ended_ = false;  // a line failed as a run would stop
};

}  // namespace phonesim::serve

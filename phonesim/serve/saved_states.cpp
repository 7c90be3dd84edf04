// The page's Save state and Load state.
#include "phonesim/serve/session.h"

namespace phonesim::serve {

std::string PhoneSession::saveState() {
  try {
    std::vector<uint8_t> bytes = phone().saveState();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  } catch (const std::runtime_error& e) {
    throw RequestError(409, e.what());
  }
}

void PhoneSession::loadState(const std::string& bytes) {
  std::span<const uint8_t> state(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Comes before the restore, so a wait is cut short even when the state is then refused with a
  // 400.
  cancelWait("the wait was cut short by a saved state loaded");
  if (auto why = phone().restoreState(state)) throw RequestError(400, *why);
  // Reached only once the restore has succeeded: a refused state leaves recorder_, start_ and
  // pace_ as they were.
  recorder_ = Recorder{};
  recorder_.setPreamble("# The phone was loaded from a saved state here: play this after a line\n"
                        "# `restore FILE` that names that state.\n");
  start_ = {phone().now(), {}, 0, true, {state.begin(), state.end()}, 0};
  filesSent_ = files();
  pace_.jumpBack(phone().now(), WallClock::now());
}

// Unlike loadState, this does not touch recorder_, start_ or pace_, and a failure is a 500, since
// the state comes from the timeline and not from the request.
void PhoneSession::restoreTo(const std::vector<uint8_t>& state) {
  if (auto why = phone().restoreState(state)) throw RequestError(500, "a keyframe of the timeline does not restore: " + *why);
  filesSent_ = files();
}

}  // namespace phonesim::serve

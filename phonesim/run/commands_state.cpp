// Saved states: `snapshot FILE` writes the whole phone as it is now, `restore FILE` replaces the
// phone with one (the first line of a scenario, or anywhere later).
#include "firmware/logic/files.h"
#include "phonesim/run/runner.h"

namespace phonesim {
namespace {

// A saved state is read whole; this bounds what a mistaken path can make the runner read.
constexpr uint64_t kMaxStateBytes = 1ull << 30;

std::string fileArg(const Command& c) {
  needArgs(c, 1, 1);
  return c.args[0].text;
}

}  // namespace

Step compile::snapshotCommand(const Command& c) {
  return [path = fileArg(c)](Runner& r) {
    auto file = r.hostPath(path);
    std::vector<uint8_t> bytes;
    try {
      bytes = r.phone().saveState();
    } catch (const std::runtime_error& e) {
      r.stop("cannot save the phone: " + std::string(e.what()));
    }
    std::error_code error;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    std::string why = fw::replaceFile(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!why.empty()) r.stop(why);
  };
}

Step compile::restoreCommand(const Command& c) {
  return [path = fileArg(c)](Runner& r) {
    auto file = r.hostPath(path);
    fw::WholeFile whole = fw::readRegularFile(file, kMaxStateBytes);
    if (whole.problem == fw::WholeFile::kUnreadable) r.stop("cannot read " + file.string() + ": " + whole.why);
    if (whole.problem != fw::WholeFile::kRead) r.stop(file.string() + " is not a saved phone state");
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(whole.bytes.data()), whole.bytes.size());
    // Before the phone is made it is made as the state was, unless a profile was asked for
    // (a `phone` line, --profile): then the state must fit that one, as it must fit a phone
    // that runs.
    if (!r.phoneStarted() && r.profile() == fw::Profile{}) {
      auto profile = core::PhoneCore::savedProfile(bytes);
      if (auto* why = std::get_if<std::string>(&profile)) r.stop(file.string() + ": " + *why);
      r.profile() = std::get<fw::Profile>(profile);
    }
    if (auto why = r.phone().restoreState(bytes)) r.stop(file.string() + ": " + *why);
  };
}

}  // namespace phonesim

// A saved state's envelope: what marks the file, the format version, the phone profile it was
// made on, folder 22's files, the phone itself, and a checksum over all of it.
#include <stdexcept>

#include "core/phone_core.h"
#include "core/history.h"
#include "core/saved_folder.h"
#include "firmware/phone.h"
#include "firmware/logic/state_io.h"

namespace core {
namespace {

constexpr std::string_view kMagic = "PHSTATE\x1a";
constexpr uint32_t kVersion = 1;

uint64_t checksum(std::span<const uint8_t> bytes) {  // FNV-1a, 64 bits
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

void saveProfile(fw::StateWriter& out, const fw::Profile& p) {
  out.begin("prof");
  out.u32(p.chip);
  out.i32(p.width);
  out.i32(p.height);
  out.text(p.language);
  out.i32(p.model);
  out.u64(p.idleMs);
  out.u64(p.inactivityMs);
  out.boolean(p.latin1Glyphs);
  out.text(p.screensaverBook);
  out.count(p.without.size());
  for (uint32_t number : p.without) out.u32(number);
  out.u64(p.longPressMs);
  out.u64(p.repeatMs);
  out.end();
}

fw::Profile loadProfile(fw::StateReader& in) {
  fw::Profile p;
  in.begin("prof");
  p.chip = in.u32();
  p.width = in.i32();
  p.height = in.i32();
  p.language = in.text();
  p.model = in.i32();
  p.idleMs = in.u64();
  p.inactivityMs = in.u64();
  p.latin1Glyphs = in.boolean();
  p.screensaverBook = in.text();
  for (size_t n = in.count(4); n > 0; --n) p.without.insert(in.u32());
  p.longPressMs = in.u64();
  p.repeatMs = in.u64();
  in.end();
  return p;
}

// Checks what marks the file, its version and its checksum; answers a reader at the profile.
fw::StateReader openEnvelope(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMagic.size() + 4 ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic)
    throw fw::StateError("not a saved phone state");
  fw::StateReader head(bytes.subspan(kMagic.size(), 4));
  uint32_t version = head.u32();
  if (version != kVersion)
    throw fw::StateError("a saved state of format version " + std::to_string(version) +
                         "; this phonesim reads version " + std::to_string(kVersion));
  if (bytes.size() < kMagic.size() + 4 + 8) throw fw::StateError("the saved state is cut short");
  std::span<const uint8_t> body = bytes.first(bytes.size() - 8);
  fw::StateReader tail(bytes.last(8));
  if (tail.u64() != checksum(body)) throw fw::StateError("the saved state is damaged or cut short (its checksum does not match)");
  fw::StateReader in(body);
  for (size_t i = 0; i < kMagic.size() + 4; ++i) in.u8();
  return in;
}

// The first of the profile's settings that differ, in words: why a state does not fit.
std::string difference(const fw::Profile& saved, const fw::Profile& here) {
  auto both = [](auto a, auto b) { return a + " (this phone: " + b + ")"; };
  if (saved.width != here.width || saved.height != here.height)
    return both("display " + std::to_string(saved.width) + "x" + std::to_string(saved.height),
                std::to_string(here.width) + "x" + std::to_string(here.height));
  if (saved.chip != here.chip) return both("chip " + fw::hex32(saved.chip), fw::hex32(here.chip));
  if (saved.language != here.language) return both("language " + saved.language, here.language);
  if (saved.model != here.model) return both("model " + std::to_string(saved.model), std::to_string(here.model));
  return "other phone settings (idle times, glyphs, services left out)";
}

}  // namespace

std::vector<uint8_t> PhoneCore::saveState() {
  fw::StateWriter out;
  for (char c : kMagic) out.u8(uint8_t(c));
  out.u32(kVersion);
  saveProfile(out, phone_->profile());
  saveFolder(out, readFolder(folder22()));
  try {
    phone_->save(out);
  } catch (const fw::StateError& e) {
    throw std::runtime_error(e.what());
  }
  out.u64(checksum(out.data()));
  return out.take();
}

std::variant<fw::Profile, std::string> PhoneCore::savedProfile(std::span<const uint8_t> bytes) {
  try {
    fw::StateReader in = openEnvelope(bytes);
    return loadProfile(in);
  } catch (const fw::StateError& e) {
    return std::string(e.what());
  }
}

// The phone is replaced in place, so what watches it (trace subscribers, a debugger, the
// screen's observers) stays. The state it had is kept until the new one is in: a state that
// fails to load part way puts the old one back, files and all.
std::optional<std::string> PhoneCore::restoreState(std::span<const uint8_t> bytes) {
  std::optional<fw::StateReader> in;
  std::vector<SavedFile> files;
  try {
    in.emplace(openEnvelope(bytes));
    fw::Profile saved = loadProfile(*in);
    if (!(saved == profile())) return "the saved state is of another phone: " + difference(saved, profile());
    files = loadFolder(*in);
  } catch (const fw::StateError& e) {
    return std::string(e.what());
  }
  std::vector<uint8_t> before;
  try {
    before = saveState();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  std::string why = writeFolder(folder22(), files);
  if (why.empty()) {
    try {
      phone_->load(*in);
      if (!in->atEnd()) in->fail("the saved state holds more than this phone reads");
      // The inputs before it no longer lead to this phone: its history starts again here.
      if (history_) history_->startFrom({bytes.begin(), bytes.end()}, instructionsExecuted());
      return std::nullopt;
    } catch (const fw::StateError& e) {
      why = e.what();
    }
  }
  fw::StateReader old = openEnvelope(before);
  loadProfile(old);
  writeFolder(folder22(), loadFolder(old));
  phone_->load(old);
  return why;
}

}  // namespace core

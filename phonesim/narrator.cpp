// Trace records as sentences: what `phonesim run` prints while a tour plays.
#include <cstdio>

#include "phonesim/runner.h"

namespace phonesim {
namespace {

// Right-aligns the time so that sentences line up: 1500 ms becomes "  1.500s". From 1000 s on the
// number is wider than its field and shifts the line.
std::string seconds(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%7.3fs", double(ms) / 1000.0);
  return text;
}

// Writes a line break as \n so that a message of several lines still takes one line of the
// narration; other characters pass unchanged.
std::string quoted(const fw::Json& text) {
  std::string out = "\"";
  for (char ch : text.get<std::string>()) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out + "\"";
}

// A record whose module is absent or not a string, such as null, is told as the firmware's.
std::string who(const fw::Json& record) {
  return record.contains("module") && record["module"].is_string()
             ? record["module"].get<std::string>()
             : std::string("the firmware");
}

}  // namespace

// Each record needs kind and t, which are read before the kind is looked at. A kind with no branch
// below prints nothing.
void narrate(std::ostream& out, const fw::Json& r) {
  std::string kind = r["kind"];
  std::string at = "  " + seconds(r["t"].get<uint64_t>()) + "  ";
  if (kind == "load") {
    out << at << r["module"].get<std::string>() << " loaded\n";
  } else if (kind == "unload") {
    out << at << r["module"].get<std::string>() << " unloaded\n";
  } else if (kind == "box") {
    // The text as shown is preferred to the stored one when the record has both. The owner is read
    // without a contains check, so a box record has to hold that key, even if its value is not a
    // string.
    out << at << who(r) << " shows a message: " << quoted(r.contains("shown") ? r["shown"] : r["text"]) << " for "
        << r["timeout"].get<uint32_t>() << " ms"
        << (r["owner"].is_string() ? " (owner " + r["owner"].get<std::string>() + ")" : "") << "\n";
  } else if (kind == "hw") {
    int level = r["level"];
    std::string device = r["device"];
    if (device == "vibrator") out << at << "vibrator " << (level ? "on" : "off") << "\n";
    else out << at << device << " at " << level << "\n";
  } else if (kind == "event") {
    if (r["taken"].get<bool>()) out << at << r["name"].get<std::string>() << " taken by a hook\n";
  } else if (kind == "phone") {
    out << at << "the phone powers " << r["state"].get<std::string>() << "\n";
  } else if (kind == "fault") {
    out << at << "FAULT in " << who(r) << ": " << r["reason"].get<std::string>() << "\n";
  } else if (kind == "leak") {
    out << at << "LEAK: " << who(r) << " left a " << r["what"].get<std::string>() << " behind ("
        << r["detail"].get<std::string>() << ")\n";
  }
}

}  // namespace phonesim

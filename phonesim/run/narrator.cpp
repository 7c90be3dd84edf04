// Trace records as sentences: what `phonesim run` prints while a tour plays.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/json.h"
#include "phonesim/run/runner.h"

namespace phonesim {
namespace {

// "  1.250s": the time in seconds to the millisecond, right-aligned in seven places, written at
// out (room for 32 bytes); returns the end.
char* putSeconds(char* out, uint64_t ms) {
  char digits[24];
  char* end = std::to_chars(digits, digits + 20, ms / 1000).ptr;
  const uint64_t fraction = ms % 1000;
  end[0] = '.';
  end[1] = char('0' + fraction / 100);
  end[2] = char('0' + fraction / 10 % 10);
  end[3] = char('0' + fraction % 10);
  end += 4;
  for (ptrdiff_t pad = 7 - (end - digits); pad > 0; pad--) *out++ = ' ';
  out = std::copy(digits, end, out);
  *out++ = 's';
  return out;
}

std::string seconds(uint64_t ms) {
  char text[32];
  return std::string(text, putSeconds(text, ms));
}

std::string quoted(const fw::Json& text) {
  std::string out = "\"";
  for (char ch : text.get<std::string>()) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out + "\"";
}

std::string who(const fw::Json& record) {
  return record.contains("module") && record["module"].is_string()
             ? record["module"].get<std::string>()
             : std::string("the firmware");
}

// A level change as the devices write it, {"t":T,"kind":"hw","device":"D","level":L}, read at
// once; false, with nothing set, for any other layout.
bool readLevel(std::string_view line, uint64_t& time, std::string_view& device, uint64_t& level) {
  constexpr std::string_view kHead = "{\"t\":", kKind = ",\"kind\":\"hw\",\"device\":\"", kLevel = "\",\"level\":";
  if (!line.starts_with(kHead) || !line.ends_with('}')) return false;
  const char* const last = line.data() + line.size() - 1;  // the closing brace
  uint64_t t = 0, l = 0;
  const auto timed = std::from_chars(line.data() + kHead.size(), last, t);
  if (timed.ec != std::errc() || !std::string_view(timed.ptr, size_t(last - timed.ptr)).starts_with(kKind)) return false;
  const char* const name = timed.ptr + kKind.size();
  const char* const quote = std::find(name, last, '"');
  if (!std::string_view(quote, size_t(last - quote)).starts_with(kLevel)) return false;
  const auto levelled = std::from_chars(quote + kLevel.size(), last, l);
  if (levelled.ec != std::errc() || levelled.ptr != last) return false;
  time = t;
  level = l;
  device = std::string_view(name, size_t(quote - name));
  return true;
}

// A level change, the one kind that comes often (an effect changes the torch many times a
// second), is read from its line without parsing it: at once in the layout the devices write,
// or else as a flat record whose values (numbers, the kind, the device's plain word) hold no
// comma nor brace, read field by field in one pass.
void narrateLevel(std::ostream& out, std::string_view line) {
  std::string_view device;
  uint64_t time = 0, level = 0;
  for (size_t at = readLevel(line, time, device, level) ? line.size() : 1; at < line.size();) {
    size_t end = line.find(',', at);  // the last field ends at the record's closing brace
    if (end == std::string_view::npos) end = line.ends_with('}') ? line.size() - 1 : line.size();
    std::string_view field = line.substr(at, end - at);  // "name":value
    at = end + 1;
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon < 2) continue;
    const std::string_view name = field.substr(1, colon - 2), value = field.substr(colon + 1);
    if (name == "device") device = value.size() >= 2 ? value.substr(1, value.size() - 2) : value;
    else if (name == "t") std::from_chars(value.data(), value.data() + value.size(), time);
    else if (name == "level") std::from_chars(value.data(), value.data() + value.size(), level);
  }
  // Composed in a buffer kept from one change to the next: a busy effect makes thousands.
  thread_local std::string sentence;
  char text[40] = {' ', ' '};
  char* end = putSeconds(text + 2, time);
  *end++ = ' ';
  *end++ = ' ';
  sentence.assign(text, end);
  if (device == "vibrator") {
    sentence += level ? "vibrator on\n" : "vibrator off\n";
  } else {
    char number[24];
    sentence.append(device).append(" at ").append(number, std::to_chars(number, number + 24, level).ptr) += '\n';
  }
  out.write(sentence.data(), std::streamsize(sentence.size()));
}

void narrateRecord(std::ostream& out, const fw::Json& r) {
  std::string kind = r["kind"];
  std::string at = "  " + seconds(r["t"].get<uint64_t>()) + "  ";
  if (kind == "load") {
    out << at << r["module"].get<std::string>() << " loaded\n";
  } else if (kind == "unload") {
    out << at << r["module"].get<std::string>() << " unloaded\n";
  } else if (kind == "box") {
    out << at << who(r) << " shows a message: " << quoted(r.contains("shown") ? r["shown"] : r["text"]) << " for "
        << r["timeout"].get<uint32_t>() << " ms"
        << (r["owner"].is_string() ? " (owner " + r["owner"].get<std::string>() + ")" : "") << "\n";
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

}  // namespace

void narrate(std::ostream& out, const fw::TraceLine& record) {
  if (record.kind == fw::TraceKind::Hw) narrateLevel(out, record.text);
  else narrateRecord(out, fw::Json::parse(record.text));
}

}  // namespace phonesim

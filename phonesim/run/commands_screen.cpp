// Commands and expectations of the display and the phone's state: the clock and its formats,
// battery, events, sound profile, cell, the screensaver, the media players, screenshots.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "phonesim/run/check_text.h"
#include "phonesim/run/runner.h"

namespace phonesim {
namespace {

using core::PhoneCore;

// A command of the phone's state: the core runs each as an input of its own.
Step onPhone(std::function<void(PhoneCore&)> action) {
  // The action is stored in the step and runs only when the runner reaches it, so whatever it
  // needs must be captured by value while the command is compiled.
  return [action](Runner& r) { action(r.phone()); };
}

}  // namespace

// The date and the time come as two words. They are parsed while the scenario is compiled, so a
// bad one is reported before the step can run. The lines after c.fail dereference the result, so
// they rely on c.fail not returning.
Step compile::clock(const Command& c) {
  needArgs(c, 2, 2);
  auto at = fw::apps::parseDateTime(c.args[0].text, c.args[1].text);
  if (!at) c.fail("bad date and time '" + c.args[0].text + " " + c.args[1].text + "' (e.g. 2026-12-20 09:05:09)");
  return onPhone([at = *at](PhoneCore& phone) { phone.setClock(at); });
}

// The names come from the firmware's own table. A wrong name is answered with that same table
// joined by commas, so the message stays right when a format is added.
Step compile::dateFormat(const Command& c) {
  needArgs(c, 1, 1);
  auto code = fw::apps::dateFormatByName(c.args[0].text);
  if (!code) {
    std::string known;
    for (auto& format : fw::apps::dateFormats()) known += std::string(known.empty() ? "" : ", ") + format.name;
    c.fail("unknown date format '" + c.args[0].text + "' (" + known + ")");
  }
  return onPhone([code = *code](PhoneCore& phone) { phone.setDateFormat(code); });
}

Step compile::timeFormat(const Command& c) {
  needArgs(c, 1, 1);
  auto code = fw::apps::timeFormatByName(c.args[0].text);
  if (!code) c.fail("unknown time format '" + c.args[0].text + "' (12h or 24h)");
  return onPhone([code = *code](PhoneCore& phone) { phone.setTimeFormat(code); });
}

// `battery percent=P current=I temp=T charging=S`, any subset.
Step compile::battery(const Command& c) {
  needArgs(c, 1, 4);
  // One setter for each word, kept in the order written. Fields that are not named are not
  // touched, and when a key is given twice the later word wins.
  std::vector<std::function<void(fw::Battery&)>> sets;
  for (auto& word : c.args) {
    auto eq = word.text.find('=');
    // Without an equals sign, substr(0, npos) makes the whole word the key and the value stays
    // empty. The word is refused a few lines down, after the number has been tried.
    std::string key = word.text.substr(0, eq), value = eq == std::string::npos ? "" : word.text.substr(eq + 1);
    std::optional<int64_t> n = parseNumber(value);
    // The words on and off are accepted for charging alone and become 2 and 0. For another key, as
    // in percent=on, n stays empty and the word is refused.
    if (key == "charging" && (value == "on" || value == "off")) n = value == "on" ? 2 : 0;
    if (eq == std::string::npos || !n) c.fail("expected percent=P, current=I, temp=T or charging=S, got '" + word.text + "'");
    int v = int(*n);
    if (key == "percent") {
      if (v < 0 || v > 100) c.fail("percent runs from 0 to 100");
      sets.push_back([v](fw::Battery& b) { b.percent = v; });
    } else if (key == "current") {
      sets.push_back([v](fw::Battery& b) { b.current = v; });
    } else if (key == "temp") {
      sets.push_back([v](fw::Battery& b) { b.temperature = v; });
    } else if (key == "charging") {
      if (v < 0 || v > 255) c.fail("charging is a state from 0 to 255 (2 or 8: charging), or on/off");
      sets.push_back([v](fw::Battery& b) { b.charging = v; });
    } else {
      c.fail("unknown battery setting '" + key + "' (percent, current, temp, charging)");
    }
  }
  // The battery is read when the step runs, not when it is compiled, because setBattery takes the
  // whole record. With the phone at percent 80 and current 200, `battery percent=15` sends back 15
  // and still 200.
  return onPhone([sets](PhoneCore& phone) {
    fw::Battery battery = phone.snapshot().battery;
    for (auto& set : sets) set(battery);
    phone.setBattery(battery);
  });
}

Step compile::events(const Command& c) {
  needArgs(c, 1, 1);
  int64_t bits = numberArg(c, 0);
  // The number is read as 64 bits and checked before the cast, so 0x100000000 is refused instead
  // of wrapping round to 0.
  if (bits < 0 || bits > 0xFFFFFFFFll) c.fail("events takes a 32-bit word");
  return onPhone([bits](PhoneCore& phone) { phone.setMissedEvents(uint32_t(bits)); });
}

// The capture works out a bool at once. The step then holds no reference to w, which points into
// the command.
Step compile::soundProfile(const Command& c) {
  needArgs(c, 1, 1);
  const std::string& w = c.args[0].text;
  if (w != "normal" && w != "silent") c.fail("profile is normal or silent");
  return onPhone([silent = w == "silent"](PhoneCore& phone) { phone.setSilent(silent); });
}

// `cell 4D 3C 00 00 00 00 00 1A 2B`: bytes 0 to 8 of the cell record, in hexadecimal.
Step compile::cell(const Command& c) {
  // The least and the most are the same: the record is given whole, and a shorter list is refused,
  // not padded.
  needArgs(c, PhoneCore::cellRecordSize(), PhoneCore::cellRecordSize());
  std::vector<uint8_t> bytes;
  for (auto& word : c.args) {
    std::string digits = word.text.starts_with("0x") ? word.text.substr(2) : word.text;
    unsigned value = 0;
    int used = 0;
    // %n tells how many characters were read, and that must be the whole word. "4G" reads as 4
    // with used at 1 of 2 characters, so it is refused; "4D" gives used 2 and the value 0x4D.
    if (digits.empty() || digits.size() > 2 || std::sscanf(digits.c_str(), "%2x%n", &value, &used) != 1 ||
        used != int(digits.size()))
      c.fail("cell bytes are two hexadecimal digits each, got '" + word.text + "'");
    bytes.push_back(uint8_t(value));
  }
  // This step does not go through onPhone because it needs the runner to report a failure: whether
  // the model has a cell record is known only from the running phone, when setCell returns false.
  return [bytes](Runner& r) {
    if (!r.phone().setCell(bytes))
      r.fail("phone model " + std::to_string(r.phone().profile().model) + " has no cell record");
  };
}

Step compile::screensaver(const Command& c) {
  needArgs(c, 0, 0);
  return onPhone([](PhoneCore& phone) { phone.screensaver(); });
}

Step compile::standby(const Command& c) {
  needArgs(c, 0, 0);
  return onPhone([](PhoneCore& phone) { phone.standby(); });
}

// The first count check only makes sure there is a verb to look at. Each verb then checks its own
// count, so `audio play` without a path and `audio stop` with an extra word both fail.
Step compile::audio(const Command& c) {
  needArgs(c, 1, 2);
  const std::string& verb = c.args[0].text;
  if (verb == "play") {
    needArgs(c, 2, 2);
    std::u16string path = c.args[1].units();
    return onPhone([path](PhoneCore& phone) { phone.playAudio(path); });
  }
  if (verb != "stop") c.fail("audio play PATH or audio stop");
  needArgs(c, 1, 1);
  return onPhone([](PhoneCore& phone) { phone.stopAudio(); });
}

namespace {

// A frequency in MHz with at most one decimal: "87.5", "102.1", "100".
uint16_t frequencyArg(const Command& c, size_t index) {
  // Gives tenths of a MHz, the unit in which the radio calls below pass a frequency on.
  const std::string& w = c.args.at(index).text;
  double mhz = 0;
  int used = 0;
  // The whole word must be read, so "87.5x" fails. The decimals are checked by scaling: 87.55
  // becomes 875.5, half a step from a whole number, and is refused. The small tolerance is there
  // because a value such as 102.1 has no exact double.
  if (std::sscanf(w.c_str(), "%lf%n", &mhz, &used) != 1 || used != int(w.size()) || mhz < 64.0 || mhz > 108.0 ||
      std::abs(mhz * 10 - std::round(mhz * 10)) > 1e-6)
    c.fail("bad frequency '" + w + "' (MHz from 64 to 108 with at most one decimal, e.g. 87.5)");
  // Rounds instead of truncating, since the product can land just below the whole number. 87.5
  // gives 875, and the upper limit gives 1080, which fits 16 bits easily.
  return uint16_t(std::lround(mhz * 10));
}

}  // namespace

Step compile::radio(const Command& c) {
  needArgs(c, 1, 4);
  const std::string& verb = c.args[0].text;
  if (verb == "on") {
    needArgs(c, 2, 2);
    // The capture calls frequencyArg while compiling, so a bad frequency fails there and not in
    // the middle of a run.
    return onPhone([f = frequencyArg(c, 1)](PhoneCore& phone) { phone.radioOn(f); });
  }
  if (verb == "preset") {
    needArgs(c, 4, 4);
    int64_t n = numberArg(c, 1);
    if (n < 1 || n > PhoneCore::radioPresets()) c.fail("presets are numbered 1 to 20");
    uint16_t f = frequencyArg(c, 2);
    std::u16string name = c.args[3].units();
    // Scenarios count presets from 1 and the phone from 0: `radio preset 1 ...` sets index 0.
    return onPhone([n, f, name](PhoneCore& phone) { phone.setRadioPreset(int(n) - 1, f, name); });
  }
  if (verb != "off") c.fail("radio on FREQ, radio preset N FREQ NAME or radio off");
  needArgs(c, 1, 1);
  return onPhone([](PhoneCore& phone) { phone.radioOff(); });
}

Step compile::video(const Command& c) {
  needArgs(c, 1, 1);
  const std::string& verb = c.args[0].text;
  if (verb != "start" && verb != "stop") c.fail("video start or video stop");
  return onPhone([start = verb == "start"](PhoneCore& phone) {
    if (start) phone.startVideo();
    else phone.stopVideo();
  });
}

namespace {

// Shared by the shot command and the shots taken after steps. An error in making the folder is not
// looked at here, because the write that follows then fails and returns false. The refresh comes
// before the write, as it does in the checks that read the screen.
bool writeShot(PhoneCore& phone, const std::filesystem::path& path) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  phone.refresh();
  return phone.writePng(path.string());
}

}  // namespace

Step compile::shot(const Command& c) {
  needArgs(c, 1, 1);
  std::string path = c.args[0].text;
  if (!path.ends_with(".png")) c.fail("shot takes a file name ending in .png");
  // The path is turned into a host path only when the step runs, since that needs the runner.
  return [path](Runner& r) {
    auto file = r.hostPath(path);
    if (!writeShot(r.phone(), file)) r.fail("cannot write " + file.string());
  };
}

namespace {

Check textCheck(const Command& c, size_t at, bool negate) {
  // Here at is the index of the text itself, not of the word `text`, and nothing may follow it.
  if (c.args.size() != at + 1) c.fail("expect text takes one text in double quotes");
  std::u16string text = c.args[at].units();
  if (text.ends_with(u'*')) text.pop_back();  // a prefix matches as any part of a text does
  return [=](PhoneCore& phone) -> std::optional<std::string> {
    phone.refresh();
    core::Snapshot now = phone.snapshot();
    // The checks share this test: what was found must differ from negate. Found without `no`, or
    // not found with `no`, passes; the other two cases fall through to the message.
    if (now.showsText(text) != negate) return std::nullopt;
    std::string seen;
    // The failure lists the text that is on the screen, so a misspelt expectation can be put right
    // from the report. Icon lines are left out.
    for (auto& drawn : now.drawn)
      if (!drawn.iconLine) seen += "\n    on screen: " + inQuotes(drawn.shown);
    return "text " + inQuotes(text) + (negate ? " is on the screen" : " is not on the screen") +
           (seen.empty() ? "\n    (no text on the screen)" : seen);
  };
}

// In this check at is the index of the word `pixel`, so the arguments are at + 1 to at + 3.
Check pixelCheck(const Command& c, size_t at, bool negate) {
  if (negate) c.fail("'expect no pixel' is not a check");
  if (c.args.size() != at + 4) c.fail("expect pixel X Y 0xAARRGGBB");
  int64_t x = numberArg(c, at + 1), y = numberArg(c, at + 2), color = numberArg(c, at + 3);
  return [=](PhoneCore& phone) -> std::optional<std::string> {
    phone.refresh();
    core::Frame fb = phone.frame();
    // Must come before fb.at. The size is known only from the running phone, so a point off the
    // screen is a failed check and not an error in the scenario.
    if (x < 0 || y < 0 || x >= fb.width || y >= fb.height)
      return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is off the screen";
    uint32_t actual = fb.at(int(x), int(y));
    // All 32 bits count, alpha included, so the colour must be written with its alpha, as in
    // 0xFFRRGGBB for an opaque pixel.
    if (actual == uint32_t(color)) return std::nullopt;
    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + fw::hex32(actual) + ", expected " +
           fw::hex32(uint32_t(color));
  };
}

// The screen as a screenshot shows it, against a golden one (relative to the scenario's folder).
// Unless they match, the screen is written to NAME.actual.png in the working folder, to look at
// or to copy over the golden; a match removes an old one.
Check screenCheck(const Command& c, size_t at, bool negate) {
  if (negate) c.fail("'expect no screen' is not a check");
  if (c.args.size() != at + 2 || !c.args[at + 1].text.ends_with(".png")) c.fail("expect screen FILE.png");
  std::filesystem::path golden(c.args[at + 1].text);
  if (golden.is_relative()) golden = std::filesystem::path(c.file).parent_path() / golden;
  return [golden](PhoneCore& phone) -> std::optional<std::string> {
    // The golden's folder is dropped: shots/home.png gives home.actual.png in the working folder.
    const std::filesystem::path actual = std::filesystem::absolute(golden.stem().string() + ".actual.png");
    phone.refresh();
    core::Frame got = phone.shown();
    auto want = core::readPicture(golden.string());
    std::string problem;
    // A golden that cannot be read fails the check but still gets the actual screen written below,
    // so a first run produces the picture to adopt as the golden.
    if (!want) {
      problem = "no golden screenshot " + golden.string();
    } else if (want->width != got.width || want->height != got.height) {
      problem = "the screen is " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", " +
                golden.string() + " " + std::to_string(want->width) + "x" + std::to_string(want->height);
    } else {
      size_t differ = 0, first = 0;
      // differ++ runs only for a pixel that differs, and first is set just at the first of them.
      for (size_t i = 0; i < got.argb.size(); i++)
        if (got.argb[i] != want->argb[i] && differ++ == 0) first = i;
      if (differ == 0) {
        std::error_code error;
        std::filesystem::remove(actual, error);
        return std::nullopt;
      }
      // The index is turned back into a position: at a width of 240, index 485 is x 5, y 2.
      problem = "the screen differs from " + golden.string() + " in " + std::to_string(differ) +
                " pixels (first at " + std::to_string(first % size_t(got.width)) + "," +
                std::to_string(first / size_t(got.width)) + ": " + fw::hex32(got.argb[first]) + " on the screen, " +
                fw::hex32(want->argb[first]) + " in the file)";
    }
    if (!phone.writePng(actual.string())) return problem + "; cannot write " + actual.string();
    return problem + "; the screen is in " + actual.string();
  };
}

Check screensaverCheck(const Command& c, size_t at, bool negate) {
  if (c.args.size() != at + 1) c.fail("expect screensaver takes nothing more");
  return [=](PhoneCore& phone) -> std::optional<std::string> {
    bool up = phone.snapshot().screensaverUp;
    // No message is needed for each sense of the check: a failure simply names the state the
    // screensaver is in.
    if (up != negate) return std::nullopt;
    return std::string("the screensaver is ") + (up ? "up" : "not up");
  };
}

}  // namespace

void writeStepShot(Runner& runner, size_t step, const Command& command) {
  // Nothing is written before the phone has started, nor after a command flagged as a check.
  if (!runner.phoneStarted() || hasFlag(command.name, kCheck)) return;
  char name[64];
  // The step number is padded to four digits so that the files sort in the order of the run: step
  // 7, a battery command, gives 0007-battery.png.
  std::snprintf(name, sizeof name, "%04zu-%s.png", step, command.name.c_str());
  auto path = std::filesystem::path(runner.options().shotsDir) / name;
  if (!writeShot(runner.phone(), path)) runner.fail("cannot write " + path.string());
}

void addScreenExpectations(ExpectList& list) {
  list.insert(list.end(), {
                              {"text", [](const Command& c, size_t at, bool negate) { return textCheck(c, at + 1, negate); }},
                              {"pixel", pixelCheck},
                              {"screen", screenCheck},
                              {"screensaver", screensaverCheck},
                          });
}

}  // namespace phonesim

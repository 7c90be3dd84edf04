// Noctavo on its real image: a settings file that places every item in a window of its own, the
// screensaver brought up and dismissed as the firmware does it, and the drawing passes read back
// from the trace.
#pragma once
#include <string>
#include <vector>

#include "core/json.h"
#include "firmware/apps/builtins.h"
#include "firmware/constants.h"
#include "firmware/gui/screen.h"
#include "firmware/services/service_call.h"
#include "firmware/logic/text_units.h"
#include "tests/applets/applet_fixture.h"

namespace noctavo_test {

constexpr const char* kBookName = "Noctavo 1.06Debug ";

// Window tops of the settings below, by item.
enum Window : int {
  kTimeTop = 0x10, kDateTop = 0x40, kDayTop = 0x58, kIconTop = 0x70,
  kMessageTop = 0x88, kBatteryTop = 0xA0, kCellTop = 0xB8, kPlayerTop = 0xD0,
};

// Every item shown, each in its own window; the numbers are hexadecimal as the file wants them.
inline const std::string kSettings =
    "[WIN00.TOP]0x10;[WIN01.TOP]0x40;[WIN02.TOP]0x58;[WIN03.TOP]0x70;"
    "[WIN04.TOP]0x88;[WIN05.TOP]0xA0;[WIN06.TOP]0xB8;[WIN07.TOP]0xD0;\n"
    "[TRACK_ADDRESS]0x4C0F0000;\n";

// One drawing pass: the texts that DrawText drew, in order.
struct Pass {
  uint64_t t = 0;
  std::vector<fw::Json> draws;

  // The draw record whose box starts at row top, or null.
  const fw::Json* at(int top) const {
    for (auto& draw : draws)
      if (draw["y1"] == top) return &draw;
    return nullptr;
  }
  std::vector<const fw::Json*> allAt(int top) const {
    std::vector<const fw::Json*> found;
    for (auto& draw : draws)
      if (draw["y1"] == top) found.push_back(&draw);
    return found;
  }
  std::string textAt(int top) const {
    const fw::Json* draw = at(top);
    return draw && draw->at("text").is_string() ? draw->at("text").get<std::string>() : std::string();
  }
};

class NoctavoTest : public applet_test::AppletTest {
 protected:
  void settings(const std::string& text) { writeFile("Noctavo.ini", text); }

  // Starts Noctavo with the settings written so far (kSettings when none) and expects it resident.
  fw::ModuleId startNoctavo() {
    if (!std::filesystem::exists(folder22() / "Noctavo.ini")) settings(kSettings);
    fw::ModuleId id = start("Noctavo");
    EXPECT_TRUE(loaded(id)) << (phone().boxes().shown().empty() ? "" : fw::unitsToUtf8(bodyOf(phone().boxes().shown().back())));
    noctavo_ = id;
    return id;
  }
  fw::ModuleId noctavo() const { return noctavo_; }

  void screensaver() {
    phone().input([&] { phone().apps().screensaver().activate(); });
  }
  void standby() {
    phone().input([&] { phone().apps().screensaver().dismiss(); });
  }
  void clock(int year, int month, int day, int hour, int minute, int second) {
    phone().apps().setClock({year, month, day, hour, minute, second});
  }

  // GetFreeHeap answers this figure from now on.
  void freeHeap(uint32_t bytes) {
    phone().registry().bind("GetFreeHeap", [bytes](fw::ServiceCall&) { return bytes; });
  }

  // The drawing passes since a mark: each begins with Noctavo's background rectangle.
  std::vector<Pass> passes(size_t from) const {
    std::vector<Pass> found;
    for (size_t i = from; i < trace().size(); i++) {
      const fw::Json& r = trace()[i];
      if (r["kind"] == "call" && r["svc"] == "DrawRect" && r["module"] == "Noctavo")
        found.push_back(Pass{r["t"].get<uint64_t>(), {}});
      else if (r["kind"] == "draw" && r["module"] == "Noctavo" && !found.empty())
        found.back().draws.push_back(r);
    }
    return found;
  }

  // One pass drawn now, as the firmware's repaint draws it.
  Pass repaint() {
    size_t from = mark();
    phone().input([&] { phone().screen().invalidate(); });
    auto drawn = passes(from);
    EXPECT_EQ(drawn.size(), 1u);
    return drawn.empty() ? Pass{} : drawn.back();
  }

  // Noctavo's globals by name.
  int32_t int32(const std::string& name) { return int32_t(global(noctavo_, name)); }
  uint8_t byte(const std::string& name) { return phone().memory().read8(symbolOf(noctavo_, name)); }
  uint32_t element(const std::string& array, int index) {
    return phone().memory().read32(symbolOf(noctavo_, array) + 4 * uint32_t(index));
  }
  std::u16string wide(const std::string& name) {
    return phone().memory().readString16(symbolOf(noctavo_, name), 256);
  }

  uint32_t pendingTimersOfNoctavo() {
    uint32_t n = 0;
    for (fw::Timer* timer : phone().timers().ownedBy(noctavo_)) n += timer->pending();
    return n;
  }

  fw::ModuleId noctavo_ = 0;
};

inline std::string utf8(const std::u16string& units) { return fw::unitsToUtf8(units); }

}  // namespace noctavo_test

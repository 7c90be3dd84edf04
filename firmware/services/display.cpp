/*
 * Binds the drawing and GUI services by name, each as a lambda that takes its arguments by index
 * from the call. Drawing and font calls go straight to the phone's screen. Calls that name a GUI,
 * by its own address, display object or descriptor, look it up first and answer 0 when there is
 * none.
 */
#include "firmware/services/display.h"

#include "firmware/gui/gui.h"
#include "firmware/gui/screen.h"
#include "firmware/service_call.h"

namespace fw {

namespace {
constexpr uint32_t kThemeColor = 0xFF2F7FD8;  // GetFirmwareColor: the phone's accent blue

// Takes four consecutive signed arguments starting at first: DrawText passes 2 and so gets
// arguments 2 to 5.
display::Box boxOf(ServiceCall& c, unsigned first) {
  return {c.sarg(first), c.sarg(first + 1), c.sarg(first + 2), c.sarg(first + 3)};
}
}  // namespace

void registerDisplayServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("DrawRect", [](ServiceCall& c) -> uint32_t {
    c.phone.screen().fillRect(boxOf(c, 0), c.arg(4), c.arg(5));
    return 0;
  });
  // DrawText(text, justify, x1, y1, x2, y2, _, _, colour, _): the 7th and 8th arguments and the
  // second colour do not change what is drawn.
  r.bind("DrawText", [](ServiceCall& c) -> uint32_t {
    c.phone.screen().drawText(c.caller, c.arg(0), c.sarg(1), boxOf(c, 2), c.arg(8));
    return 0;
  });
  r.bind("SetFont", [](ServiceCall& c) -> uint32_t {
    c.phone.screen().setFont(c.arg(0));
    return 0;
  });
  r.bind("InvalidateGui", [](ServiceCall& c) -> uint32_t {
    if (!c.phone.guis().find(c.arg(0))) return 0;
    // The lookup only decides whether to repaint; invalidate is not told which GUI asked.
    c.phone.screen().invalidate();
    return 1;
  });
  r.bind("InvalidateDisplay", [](ServiceCall& c) -> uint32_t {
    if (!c.phone.guis().byDisplayObject(c.arg(0))) return 0;
    c.phone.screen().invalidate();
    return 1;
  });
  r.bind("GetDisplayDescriptor", [](ServiceCall& c) -> uint32_t {
    Gui* gui = c.phone.guis().byDisplayObject(c.arg(0));
    return gui ? gui->descriptor() : 0;
  });
  r.bind("SetDrawMethod", [](ServiceCall& c) -> uint32_t {
    // Expects the value that GetDisplayDescriptor answers, not the display object itself.
    Gui* gui = c.phone.guis().byDescriptor(c.arg(0));
    if (!gui) return 0;
    gui->setDrawMethod(c.arg(1));
    return 1;
  });
  // Only display 0 has a size; other numbers answer 0.
  r.bind("GetDisplayWidth", [](ServiceCall& c) -> uint32_t { return c.arg(0) == 0 ? c.phone.screen().width() : 0; });
  r.bind("GetDisplayHeight", [](ServiceCall& c) -> uint32_t { return c.arg(0) == 0 ? c.phone.screen().height() : 0; });
  r.bind("GetFirmwareColor", [](ServiceCall&) -> uint32_t { return kThemeColor; });
}

}  // namespace fw

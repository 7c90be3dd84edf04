// Drawing and GUI services: DrawRect, DrawText, SetFont, repaint requests, draw methods, sizes.
#include <algorithm>

#include "firmware/gui/gui.h"
#include "firmware/gui/screen.h"
#include "firmware/services/service_signatures.h"

namespace fw::services {
namespace {
constexpr uint32_t kThemeColor = 0xFF2F7FD8;  // GetFirmwareColor: the phone's accent blue
// Host work of one code laid out and drawn: a glyph looked up, placed and blended, about as much
// as copying this many bytes.
constexpr uint64_t kCostPerCode = 32;
}  // namespace

uint32_t DrawRect(ServiceCall& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t top, int32_t bottom) {
  // The pixels filled: the rectangle's part on the screen.
  auto span = [](int64_t a, int64_t b, int64_t size) {
    return std::max<int64_t>(0, std::min({std::max(a, b), size - 1}) - std::max<int64_t>(std::min(a, b), 0) + 1);
  };
  c.charge(uint64_t(span(x1, x2, c.phone.screen().width()) * span(y1, y2, c.phone.screen().height())));
  c.phone.screen().fillRect({x1, y1, x2, y2}, uint32_t(top), uint32_t(bottom));
  return 0;
}

// DrawText(text, justify, x1, y1, x2, y2, _, _, colour, _): the 7th and 8th arguments and the
// second colour do not change what is drawn.
uint32_t DrawText(ServiceCall& c, arg::TextId text, int32_t justify, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2, int32_t, int32_t, int32_t color, int32_t) {
  if (const Text* stored = c.phone.texts().find(text.id)) c.charge(kCostPerCode * stored->content.size());
  c.phone.screen().drawText(c.caller, text.id, justify, {x1, y1, x2, y2}, uint32_t(color));
  return 0;
}

uint32_t SetFont(ServiceCall& c, int32_t font) {
  c.phone.screen().setFont(uint32_t(font));
  return 0;
}

uint32_t InvalidateGui(ServiceCall& c, arg::Pointer gui, arg::Pointer) {
  if (!c.phone.guis().find(gui.address())) return 0;
  c.phone.screen().invalidate();
  return 1;
}

uint32_t InvalidateDisplay(ServiceCall& c, arg::Pointer display, arg::Pointer) {
  if (!c.phone.guis().byDisplayObject(display.address())) return 0;
  c.phone.screen().invalidate();
  return 1;
}

uint32_t GetDisplayDescriptor(ServiceCall& c, arg::Pointer display) {
  Gui* gui = c.phone.guis().byDisplayObject(display.address());
  return gui ? gui->descriptor() : 0;
}

uint32_t SetDrawMethod(ServiceCall& c, arg::Pointer descriptor, arg::Callback draw) {
  Gui* gui = c.phone.guis().byDescriptor(descriptor.address());
  if (!gui) return 0;
  gui->setDrawMethod(draw.address);
  return 1;
}

uint32_t GetDisplayWidth(ServiceCall& c, int32_t display) { return display == 0 ? c.phone.screen().width() : 0; }

uint32_t GetDisplayHeight(ServiceCall& c, int32_t display) { return display == 0 ? c.phone.screen().height() : 0; }

uint32_t GetFirmwareColor(ServiceCall&, int32_t, int32_t) { return kThemeColor; }

}  // namespace fw::services

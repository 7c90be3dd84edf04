/*
 * Composes the phone's picture in a framebuffer and decides when to do it again. endOfInput
 * compares a key describing the firmware's own picture with the key of the last repaint; repaint
 * draws the layers from bottom to top. While a draw method runs, fillRect and drawText put their
 * work in a draw list, which paintGui paints as a difference from the previous list; at other
 * times they draw straight on the framebuffer. shownValid_ says whether shownDrawing_ still
 * describes the framebuffer, so drawing that bypasses the list has to clear it.
 */
#include "firmware/gui/screen.h"

#include <algorithm>

#include "firmware/constants.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/message_box_drawing.h"
#include "firmware/input/power_menu_drawing.h"
#include "firmware/logic/text_units.h"
#include "firmware/devices/hardware.h"
#include "firmware/gui/message_boxes.h"
#include "firmware/input/key_input.h"
#include "firmware/kernel/guest_calls.h"
#include "firmware/kernel/input_loop.h"
#include "firmware/kernel/modules.h"
#include "firmware/kernel/scheduler.h"
#include "firmware/profile.h"
#include "firmware/resources/texts.h"

namespace fw {

namespace {
constexpr uint32_t kDefaultFont = keys::FONT_E_20R;
constexpr display::Argb kBlack = 0xFF000000;
}  // namespace

Screen::Screen(const ScreenParts& parts)
    : parts_(parts), fb_(parts.profile.width, parts.profile.height, kBlack), font_(kDefaultFont) {}

Screen::~Screen() = default;

display::Fonts& Screen::fonts() {
  if (!fonts_) fonts_ = std::make_unique<display::Fonts>();
  return *fonts_;
}

display::Framebuffer Screen::shown() const { return display::withBacklight(fb_, parts_.hardware.backlight); }

std::vector<uint8_t> Screen::png() const { return display::encodePng(shown()); }

bool Screen::writePng(const std::string& path) const { return display::writePng(shown(), path); }

// look has to change whenever what draw paints would change, since endOfInput learns of a new
// standby picture only from it or from invalidate.
void Screen::setStandby(std::function<void(Screen&)> draw, std::function<const std::string&()> look) {
  standby_ = std::move(draw);
  standbyLook_ = std::move(look);
}

void Screen::setBoxPictures(std::function<const display::Image*(const MessageBox&)> picture) {
  boxPicture_ = std::move(picture);
}

display::HighUnits Screen::highUnits() const {
  return parts_.profile.latin1Glyphs ? display::HighUnits::Latin1 : display::HighUnits::Cp1251;
}

display::Glyphs Screen::glyphs(std::u16string_view units) const {
  return display::glyphsFromUnits(std::span(reinterpret_cast<const uint16_t*>(units.data()), units.size()), highUnits());
}

std::u16string Screen::asShown(std::u16string_view units) const {
  std::u16string shown;
  shown.reserve(units.size());
  for (uint32_t code : glyphs(units)) shown.push_back(char16_t(code));  // the glyph tables stay in 16 bits
  return shown;
}

bool Screen::showsOtherwise(std::u16string_view units) const {
  display::HighUnits mode = highUnits();
  // Under Cp1251 the unit 0xC0 is drawn as U+0410 and counts as different; Latin1 keeps 0xC0.
  return std::any_of(units.begin(), units.end(),
                     [mode](char16_t unit) { return char16_t(display::unitToCodePoint(unit, mode)) != unit; });
}

void Screen::traceShown(TraceRecord& record, std::u16string_view units) const {
  if (showsOtherwise(units)) record.key("shown").text(asShown(units));
}

// Everything the firmware's own drawing depends on, written over `key`; a change repaints the
// screen. Built on every input, so into storage kept from the last time; numbers go in as their
// bytes (the key is only ever compared).
void Screen::look(std::string& key) {
  auto number = [&key](uint32_t value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
  key = parts_.loop.poweredOn() ? "on" : "off";
  for (auto* box : parts_.boxes.open()) {
    key += " box";
    // The id stands for the whole box: a new box gets a new id, so closing one and opening another
    // in the same input still changes the key.
    number(uint32_t(box->id));
  }
  if (parts_.keys.powerMenuOpen()) {
    key += " menu";
    number(uint32_t(parts_.keys.powerMenuCursor()));
  }
  if (Gui* front = parts_.guis.front()) {
    key += " gui";
    number(front->record());
    key += ':';
    const uint32_t drawMethod = front->drawMethod();  // read from guest memory: once
    number(drawMethod);
    // With a draw method installed only its address is in the key, so a change in what it would
    // draw is not noticed here and needs invalidate.
    if (!drawMethod) (key += ':') += front->look();
  } else if (standbyLook_) {
    key += " standby:";
    key += standbyLook_();
  }
}

void Screen::endOfInput() {
  parts_.guis.collect();
  look(nowLook_);
  if (dirty_ || nowLook_ != lastLook_) repaint();
  int backlight = parts_.hardware.backlight;
  // repaint counts its own change; this one is for drawing outside it, counted once per input
  // however much was drawn, and for the backlight.
  if (touched_ || backlight != lastBacklight_) changes_++;
  touched_ = false;
  lastBacklight_ = backlight;
}

void Screen::repaint() {
  // The key is taken before anything is drawn: if a draw method then changes what it describes,
  // the next endOfInput sees a difference and repaints.
  look(lastLook_);
  drawnCount_ = 0;
  painting_ = true;
  bool listed = false;
  if (!parts_.loop.poweredOn()) {
    display::drawPoweredOff(fb_);
  } else {
    if (Gui* front = parts_.guis.front()) listed = paintGui(*front);
    else if (standby_) standby_(*this);
    else fb_.fill(kBlack);
    // Boxes or the menu cover part of the listed picture, so the framebuffer no longer matches
    // shownDrawing_ and the next frame has to be painted whole.
    if (paintOverlays()) listed = false;
  }
  shownValid_ = listed;
  painting_ = false;
  // Cleared after drawing, so an invalidate made by the draw method itself does not bring on
  // another repaint.
  dirty_ = false;
  repaints_++;
  changes_++;
}

// A draw method installed by a module that has gone is dropped: the GUI draws itself again.
bool Screen::paintGui(Gui& gui) {
  if (uint32_t method = gui.drawMethod()) {
    Module* module = parts_.modules.at(method);
    if (module && module->alive) {
      // The frame starts black; what the draw method draws is painted when it returns, and only
      // where it differs from the frame on the screen, when that was drawn the same way.
      drawing_.clear();
      recording_ = true;
      parts_.guest.callGuest(module->id, method, {gui.displayObject(), 0, 0, 0});
      if (!recording_) return false;  // it drew more than a list keeps, and was painted as it drew
      recording_ = false;
      drawing_.paint(fb_, fonts(), shownValid_ ? &shownDrawing_ : nullptr);
      // shownDrawing_ now holds what the framebuffer shows; drawing_ gets the older list, which is
      // cleared before its next use.
      std::swap(drawing_, shownDrawing_);
      return true;
    }
    // The key taken in repaint still holds the old address, so the next endOfInput finds a
    // different key and repaints once more.
    gui.setDrawMethod(0);
  }
  gui.draw(*this);
  return false;
}

bool Screen::paintOverlays() {
  bool drew = false;
  for (const MessageBox* box : parts_.boxes.open()) {
    drew = true;
    display::MessageBoxView view;
    std::u16string header = parts_.texts.units(box->header), body = parts_.texts.units(box->body);
    view.header = glyphs(header);
    view.body = glyphs(body);
    view.icon = box->icon;
    view.picture = boxPicture_ ? boxPicture_(*box) : nullptr;
    display::drawMessageBox(fb_, fonts(), view);
    if (!header.empty()) note(header);
    note(body);
  }
  if (parts_.keys.powerMenuOpen()) {
    display::PowerMenuView view;
    for (const char* item : KeyInput::powerMenuItems()) {
      view.items.push_back(display::glyphsFromUtf8(item));
      note(utf8ToUnits(item));
    }
    view.cursor = parts_.keys.powerMenuCursor();
    display::drawPowerMenu(fb_, fonts(), view);
    drew = true;
  }
  return drew;
}

void Screen::fillRect(const display::Box& box, display::Argb top, display::Argb bottom) {
  // The list takes the rectangle while it can; when it refuses, the listed part is painted and
  // this rectangle and what follows go straight to the framebuffer.
  if (recording_ && drawing_.rect(box, top, bottom)) return;
  if (recording_) stopListing();
  display::Painter(fb_, fonts()).rect(box, top, bottom);
  shownValid_ = false;
  if (!painting_) touched_ = true;
}

void Screen::stopListing() {
  // Painted before the caller draws, because the listed items came earlier and belong underneath.
  drawing_.paint(fb_, fonts(), nullptr);
  recording_ = false;
  shownValid_ = false;
}

DrawnText& Screen::nextDrawn() {
  // Past the limit the scratch entry is filled, and the next text overwrites it. Entries are reset
  // field by field so that their strings and vectors keep their storage.
  DrawnText* entry = &unkept_;
  if (drawnCount_ < kMaxDrawnTexts) {
    // drawn_ grows only when this frame has more texts than it has entries; growing can move them,
    // so a reference from here lasts until the next call.
    if (drawnCount_ == drawn_.size()) drawn_.emplace_back();
    entry = &drawn_[drawnCount_++];
  }
  DrawnText& drawn = *entry;
  drawn.module = kFirmware;
  drawn.units.clear();
  drawn.icons.clear();
  drawn.iconLine = false;
  drawn.font = 0;
  drawn.box = {};
  drawn.justify = 0;
  drawn.color = 0;
  return drawn;
}

void Screen::drawText(ModuleId module, uint32_t textId, int justify, const display::Box& box,
                      display::Argb color) {
  const Text* stored = nullptr;
  // An id that names no text draws, notes and traces nothing; kEmptyText passes and is recorded as
  // an empty text.
  if (textId != kEmptyText && !(stored = parts_.texts.find(textId))) return;
  DrawnText& drawn = nextDrawn();
  drawn.module = module;
  drawn.font = font_;
  drawn.box = box;
  drawn.justify = justify;
  drawn.color = color;
  // A code that names no font draws in the phone's default font.
  display::FontSpec face = display::fontFromCode(font_).value_or(*display::fontFromCode(kDefaultFont));
  display::Glyphs& text = glyphs_;
  text.clear();
  // Icon codes go to the painter as they are, while text units pass through the profile's glyph
  // table; drawn.units keeps them as stored.
  if (stored && stored->icons) {
    drawn.iconLine = true;
    drawn.icons = stored->content;
    text = stored->content;
  } else if (stored) {
    display::HighUnits mode = highUnits();
    for (uint32_t unit : stored->content) {
      drawn.units.push_back(char16_t(unit));
      text.push_back(display::unitToCodePoint(uint16_t(unit), mode));
    }
  }
  if (!recording_ || !drawing_.text(face, justify, box, color, text)) {
    if (recording_) stopListing();
    display::Painter(fb_, fonts()).text(text, face, justify, box, color);
    shownValid_ = false;
  }
  if (!painting_) touched_ = true;

  parts_.trace.emit(parts_.clock.now(), TraceKind::Draw, [&](TraceRecord& r) {
    r.key("module");
    if (module) r.value(parts_.modules.nameOf(module));
    else r.value(nullptr);
    if (drawn.iconLine) {
      r.field("text", nullptr).key("icons").openArray();
      for (uint32_t code : drawn.icons) r.value(code);
      r.closeArray();
    } else {
      r.key("text").text(drawn.units);
      traceShown(r, drawn.units);
    }
    r.key("font");
    if (const char* fontName = findConstantName("FONT_", font_)) r.value(fontName);
    else r.hex(font_);
    r.field("x1", box.x1).field("y1", box.y1).field("x2", box.x2).field("y2", box.y2);
    r.field("just", justify).key("color").hex(color);
  });
}

void Screen::note(std::u16string units) { nextDrawn().units = std::move(units); }

bool Screen::showsText(std::u16string_view text) const {
  for (auto& drawn : drawn()) {
    if (drawn.iconLine) continue;
    if (std::u16string_view(drawn.units).find(text) != std::u16string_view::npos) return true;
    if (asShown(drawn.units).find(text) != std::u16string::npos) return true;
  }
  return false;
}

}  // namespace fw

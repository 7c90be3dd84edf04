#include "firmware/gui/screen.h"

#include <algorithm>

#include "firmware/constants.h"
#include "firmware/gui/gui.h"
#include "firmware/gui/message_box_drawing.h"
#include "firmware/input/power_menu_drawing.h"
#include "firmware/logic/text_units.h"
#include "firmware/phone.h"

namespace fw {

namespace {
constexpr uint32_t kDefaultFont = keys::FONT_E_20R;
constexpr display::Argb kBlack = 0xFF000000;
}  // namespace

Screen::Screen(Phone& phone)
    : phone_(phone), fb_(phone.profile().width, phone.profile().height, kBlack), font_(kDefaultFont) {}

Screen::~Screen() = default;

display::Fonts& Screen::fonts() {
  if (!fonts_) fonts_ = std::make_unique<display::Fonts>();
  return *fonts_;
}

display::Framebuffer Screen::shown() const { return display::withBacklight(fb_, phone_.hardware().backlight); }

std::vector<uint8_t> Screen::png() const { return display::encodePng(shown()); }

bool Screen::writePng(const std::string& path) const { return display::writePng(shown(), path); }

void Screen::setStandby(std::function<void(Screen&)> draw, std::function<std::string()> look) {
  standby_ = std::move(draw);
  standbyLook_ = std::move(look);
}

void Screen::setBoxPictures(std::function<const display::Image*(const MessageBox&)> picture) {
  boxPicture_ = std::move(picture);
}

display::Glyphs Screen::glyphs(std::u16string_view units) const {
  auto mode = phone_.profile().latin1Glyphs ? display::HighUnits::Latin1 : display::HighUnits::Cp1251;
  return display::glyphsFromUnits(std::span(reinterpret_cast<const uint16_t*>(units.data()), units.size()), mode);
}

std::u16string Screen::asShown(std::u16string_view units) const {
  std::u16string shown;
  shown.reserve(units.size());
  for (uint32_t code : glyphs(units)) shown.push_back(char16_t(code));  // the glyph tables stay in 16 bits
  return shown;
}

void Screen::traceShown(TraceRecord& record, std::u16string_view units) const {
  auto mode = phone_.profile().latin1Glyphs ? display::HighUnits::Latin1 : display::HighUnits::Cp1251;
  if (std::any_of(units.begin(), units.end(),
                  [mode](char16_t unit) { return char16_t(display::unitToCodePoint(unit, mode)) != unit; }))
    record.key("shown").text(asShown(units));
}

// Everything the firmware's own drawing depends on; a change repaints the screen.
std::string Screen::look() {
  std::string key = phone_.poweredOn() ? "on" : "off";
  for (auto* box : phone_.boxes().open()) key += " box" + std::to_string(box->id);
  if (phone_.keys().powerMenuOpen()) key += " menu" + std::to_string(phone_.keys().powerMenuCursor());
  if (Gui* front = phone_.guis().front()) {
    key += " gui" + std::to_string(front->record()) + ":" + std::to_string(front->drawMethod());
    if (!front->drawMethod()) key += ":" + front->look();
  } else if (standbyLook_) {
    key += " standby:" + standbyLook_();
  }
  return key;
}

void Screen::endOfInput() {
  phone_.guis().collect();
  std::string now = look();
  if (dirty_ || now != lastLook_) repaint();
  int backlight = phone_.hardware().backlight;
  if (touched_ || backlight != lastBacklight_) changes_++;
  touched_ = false;
  lastBacklight_ = backlight;
}

void Screen::repaint() {
  lastLook_ = look();
  drawn_.clear();
  painting_ = true;
  if (!phone_.poweredOn()) {
    display::drawPoweredOff(fb_);
  } else {
    if (Gui* front = phone_.guis().front()) paintGui(*front);
    else if (standby_) standby_(*this);
    else fb_.fill(kBlack);
    paintOverlays();
  }
  painting_ = false;
  dirty_ = false;
  repaints_++;
  changes_++;
}

// A draw method installed by a module that has gone is dropped: the GUI draws itself again.
void Screen::paintGui(Gui& gui) {
  if (uint32_t method = gui.drawMethod()) {
    Module* module = phone_.modules().at(method);
    if (module && module->alive) {
      // The frame starts black, but a row is cleared only when the draw method first draws on
      // it, and only where an opaque DrawRect does not cover it anyway; the rest at the end.
      unclearedRows_.assign(size_t(fb_.height()), true);
      unclearedFirst_ = 0;
      unclearedLast_ = fb_.height() - 1;
      phone_.callGuest(module->id, method, {gui.displayObject(), 0, 0, 0});
      clearRows(0, fb_.height() - 1);
      return;
    }
    gui.setDrawMethod(0);
  }
  gui.draw(*this);
}

void Screen::paintOverlays() {
  for (const MessageBox* box : phone_.boxes().open()) {
    display::MessageBoxView view;
    std::u16string header = phone_.texts().units(box->header), body = phone_.texts().units(box->body);
    view.header = glyphs(header);
    view.body = glyphs(body);
    view.icon = box->icon;
    view.picture = boxPicture_ ? boxPicture_(*box) : nullptr;
    display::drawMessageBox(fb_, fonts(), view);
    if (!header.empty()) note(header);
    note(body);
  }
  if (phone_.keys().powerMenuOpen()) {
    display::PowerMenuView view;
    for (const char* item : KeyInput::powerMenuItems()) {
      view.items.push_back(display::glyphsFromUtf8(item));
      note(utf8ToUnits(item));
    }
    view.cursor = phone_.keys().powerMenuCursor();
    display::drawPowerMenu(fb_, fonts(), view);
  }
}

void Screen::clearRows(int y1, int y2, int keepX1, int keepX2) {
  y1 = std::max(y1, unclearedFirst_);
  y2 = std::min(y2, unclearedLast_);
  for (int y = y1; y <= y2; ++y) {
    if (!unclearedRows_[size_t(y)]) continue;
    unclearedRows_[size_t(y)] = false;
    display::Argb* row = fb_.pixels().data() + ptrdiff_t(y) * fb_.width();
    if (keepX1 > keepX2) {
      std::fill_n(row, fb_.width(), kBlack);
    } else {
      std::fill(row, row + keepX1, kBlack);
      std::fill(row + keepX2 + 1, row + fb_.width(), kBlack);
    }
  }
  while (unclearedFirst_ <= unclearedLast_ && !unclearedRows_[size_t(unclearedFirst_)]) unclearedFirst_++;
  while (unclearedLast_ >= unclearedFirst_ && !unclearedRows_[size_t(unclearedLast_)]) unclearedLast_--;
}

void Screen::fillRect(const display::Box& box, display::Argb top, display::Argb bottom) {
  int x1 = std::max(std::min(box.x1, box.x2), 0), x2 = std::min(std::max(box.x1, box.x2), fb_.width() - 1);
  int y1 = std::min(box.y1, box.y2), y2 = std::max(box.y1, box.y2);
  bool opaque = top >> 24 == 0xFF && bottom >> 24 == 0xFF;
  if (x1 <= x2) clearRows(y1, y2, opaque ? x1 : 1, opaque ? x2 : 0);
  display::Painter(fb_, fonts()).rect(box, top, bottom);
  if (!painting_) touched_ = true;
}

void Screen::drawText(ModuleId module, uint32_t textId, int justify, const display::Box& box,
                      display::Argb color) {
  DrawnText drawn{module, {}, {}, false, font_, box, justify, color};
  display::Glyphs text;
  if (textId != kEmptyText) {
    const Text* stored = phone_.texts().find(textId);
    if (!stored) return;
    if (stored->icons) {
      drawn.iconLine = true;
      drawn.icons = stored->content;
      text = stored->content;
    } else {
      drawn.units = phone_.texts().units(textId);
      text = glyphs(drawn.units);
    }
  }
  // A code that names no font draws in the phone's default font.
  display::FontSpec face = display::fontFromCode(font_).value_or(*display::fontFromCode(kDefaultFont));
  clearRows(box.y1, box.y2);
  display::Painter(fb_, fonts()).text(text, face, justify, box, color);
  if (!painting_) touched_ = true;

  phone_.trace().emit(phone_.now(), TraceKind::Draw, [&](TraceRecord& r) {
    r.key("module");
    if (module) r.value(phone_.modules().nameOf(module));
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
  drawn_.push_back(std::move(drawn));
}

void Screen::note(std::u16string units) {
  DrawnText drawn;
  drawn.units = std::move(units);
  drawn_.push_back(std::move(drawn));
}

bool Screen::showsText(std::u16string_view text) const {
  for (auto& drawn : drawn_) {
    if (drawn.iconLine) continue;
    if (std::u16string_view(drawn.units).find(text) != std::u16string_view::npos) return true;
    if (asShown(drawn.units).find(text) != std::u16string::npos) return true;
  }
  return false;
}

}  // namespace fw

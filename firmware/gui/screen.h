// The phone's screen: the framebuffer of the profile's size and how a frame is composed.
// Bottom to top: the standby screen (or the GUI in front, drawn by its own drawing or by the draw
// method an applet installed), the open message boxes (newest on top), the power menu. A phone
// that is off shows black. The screen is repainted at the end of an input when something asked
// for it (InvalidateGui, InvalidateDisplay) or when what the firmware draws itself has changed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/display/display.h"
#include "firmware/display/draw_list.h"
#include "firmware/kernel/heap.h"
#include "firmware/monitor/trace.h"

namespace fw {

class Gui;
class Guis;
class GuestCalls;
class InputLoop;
class KeyInput;
class MessageBoxes;
class ModuleTable;
class Scheduler;
class TextStore;
struct Hardware;
struct Profile;
struct MessageBox;

// One text on the screen: drawn by an applet through DrawText, or a label of the firmware's own.
struct DrawnText {
  ModuleId module = kFirmware;
  std::u16string units;          // as stored; empty for an icon line
  std::vector<uint32_t> icons;   // the codes of an icon line
  bool iconLine = false;
  uint32_t font = 0;
  display::Box box{};
  int justify = 0;
  display::Argb color = 0;
};

// What the screen uses of the phone: the profile (size, glyphs), the backlight, whether it is on,
// what is in front (boxes, the power menu, GUIs), the modules and guest calls of draw methods,
// the texts drawn, the trace and the clock of its `draw` records.
struct ScreenParts {
  const Profile& profile;
  const Hardware& hardware;
  const InputLoop& loop;
  const MessageBoxes& boxes;
  const KeyInput& keys;
  Guis& guis;
  ModuleTable& modules;
  GuestCalls& guest;
  const TextStore& texts;
  Trace& trace;
  const Scheduler& clock;
};

class Screen {
 public:
  explicit Screen(const ScreenParts& parts);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  int width() const { return fb_.width(); }
  int height() const { return fb_.height(); }

  // What the display holds now, without the backlight.
  const display::Framebuffer& frame() const { return fb_; }
  // The frame as a person sees it: dimmed by the backlight level.
  display::Framebuffer shown() const;
  std::vector<uint8_t> png() const;
  bool writePng(const std::string& path) const;
  // Counts every change of what is shown (repaints, drawing between repaints, the backlight):
  // a display-changed signal for whoever mirrors the screen.
  uint64_t changes() const { return changes_; }
  uint64_t repaints() const { return repaints_; }

  // The bottom layer, drawn when no GUI is in front, and what its picture depends on.
  void setStandby(std::function<void(Screen&)> draw, std::function<const std::string&()> look);
  // The picture a message box shows instead of its icon, or null.
  void setBoxPictures(std::function<const display::Image*(const MessageBox&)> picture);

  void invalidate() { dirty_ = true; }
  // At the end of every input: GUIs put aside are destroyed, then the screen is repainted when
  // it was invalidated or the firmware's own picture changed.
  void endOfInput();
  void repaint();

  // ---- drawing ----
  display::Fonts& fonts();
  display::Framebuffer& framebuffer() { return fb_; }
  display::Glyphs glyphs(std::u16string_view units) const;  // units as the phone shows them
  // The same as 16-bit text: units 0x80-0xFF become the letters of the profile's glyph table.
  std::u16string asShown(std::u16string_view units) const;
  bool showsOtherwise(std::u16string_view units) const;  // some unit is drawn as another letter
  // Adds `shown` to a trace record whose `text` holds these units, when the phone draws them
  // as other letters than the units' own codes.
  void traceShown(TraceRecord& record, std::u16string_view units) const;
  uint32_t font() const { return font_; }
  void setFont(uint32_t code) { font_ = code; }
  void fillRect(const display::Box& box, display::Argb top, display::Argb bottom);
  // DrawText: the text of textId in the current font; traced as a `draw` record.
  void drawText(ModuleId module, uint32_t textId, int justify, const display::Box& box, display::Argb color);
  // A text that the firmware draws itself (already on the framebuffer), for the checks.
  void note(std::u16string units);

  // Texts drawn since the current frame's repaint began, in drawing order.
  std::span<const DrawnText> drawn() const { return {drawn_.data(), drawnCount_}; }
  // True when some text drawn in the current frame holds this text, as stored or as shown.
  bool showsText(std::u16string_view text) const;

  // The frame, the texts drawn in it, what the last repaint looked like, the dirty flags and the
  // counters. The draw list of the frame and the fonts are host caches: not saved, so the next
  // draw method's picture is painted whole.
  void save(StateWriter& out) const;
  void load(StateReader& in);

 private:
  void look(std::string& key);
  display::HighUnits highUnits() const;  // how the profile shows units 0x80-0xFF
  bool paintGui(Gui& gui);  // true when a draw method drew it (in shownDrawing_)
  bool paintOverlays();     // true when it drew something
  // A fresh entry of drawn_, reusing the storage of an earlier frame's; past kMaxDrawnTexts a
  // scratch entry that is not kept.
  DrawnText& nextDrawn();
  // For a draw method that draws more than a list keeps: paints what is listed, and the rest of
  // the frame is drawn as it comes.
  void stopListing();

  ScreenParts parts_;
  display::Framebuffer fb_;
  std::unique_ptr<display::Fonts> fonts_;
  uint32_t font_;
  std::function<void(Screen&)> standby_;
  std::function<const std::string&()> standbyLook_;
  std::function<const display::Image*(const MessageBox&)> boxPicture_;
  // A frame keeps at most this many texts for the checks and the snapshot: an applet that draws
  // texts in a loop (or between repaints, for ever) still has them painted, not kept.
  static constexpr size_t kMaxDrawnTexts = 1024;
  std::vector<DrawnText> drawn_;  // the first drawnCount_ are this frame's
  size_t drawnCount_ = 0;
  DrawnText unkept_;
  // What the running draw method draws is listed, then painted where it differs from the list
  // the framebuffer shows (shownValid_: nothing else has drawn on it since).
  display::DrawList drawing_, shownDrawing_;
  bool recording_ = false, shownValid_ = false;
  display::Glyphs glyphs_;  // the codes of the text being drawn
  std::string lastLook_, nowLook_;
  bool dirty_ = true, painting_ = false, touched_ = false;
  int lastBacklight_ = -1;
  uint64_t changes_ = 0, repaints_ = 0;
};

}  // namespace fw

// GUIs: what a book shows on the screen. Each GUI has guest records in firmware RAM, laid out as
// applets read them:
//   GUI       word 0: its display object (DISP_OBJ)
//   DISP_OBJ  word 0: its descriptor (DISP_DESC)
//   DISP_DESC word 1: the draw method an applet installed with SetDrawMethod, 0 for the GUI's own
// A GUI belongs to a book; the book's word 6 (offset 24) points to the GUI made for it last.
// GUI kinds (the screensaver, list menus, ...) derive from Gui and give its own drawing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/kernel/heap.h"

namespace fw {

class Books;
class GuestCalls;
class ModuleTable;
class RecordRam;
class Scheduler;
class Screen;
class TextStore;

// What GUIs use of the phone: firmware RAM for their records, the books they belong to, the
// texts they show, the modules and guest calls of their handlers, the clock.
struct GuiParts {
  RecordRam& ram;
  Heap& firmwareRam;
  Books& books;
  TextStore& texts;
  ModuleTable& modules;
  GuestCalls& guest;
  const Scheduler& clock;
};

class Gui {
 public:
  // What every GUI is in a saved phone: its book, maker, records and whether it is shown. The
  // records lie in firmware RAM, restored with it.
  struct Saved {
    uint32_t book = 0;
    ModuleId module = kFirmware;
    uint32_t record = 0, displayObject = 0, descriptor = 0;
    bool shown = false;
  };
  static Saved loadSaved(StateReader& in, const Heap& firmwareRam);

  Gui(const GuiParts& parts, uint32_t book, ModuleId module);
  // A restored GUI on the records it had: nothing is allocated or written.
  Gui(const GuiParts& parts, const Saved& saved);
  virtual ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  uint32_t record() const { return record_; }
  uint32_t displayObject() const { return displayObject_; }
  uint32_t descriptor() const { return descriptor_; }
  uint32_t book() const { return book_; }
  ModuleId module() const { return module_; }
  const GuiParts& parts() const { return parts_; }

  // The guest draw method installed in the descriptor, 0 while the GUI draws itself.
  uint32_t drawMethod() const;
  void setDrawMethod(uint32_t function);

  bool shown() const { return shown_; }
  void show() { shown_ = true; }

  virtual const char* kind() const = 0;
  // The kind's own drawing over the whole screen; used while no draw method is installed.
  virtual void draw(Screen& screen) = 0;
  // What the own drawing depends on, beyond what the firmware tracks itself: the screen is
  // repainted when it changes (a clock's minute, a cursor). Empty for a picture that only
  // changes on request.
  virtual std::string look() const { return {}; }
  // A key event that no hook kept, while this GUI is in front; true when the GUI used it.
  virtual bool key(int /*key*/, uint32_t /*mode*/) { return false; }

  // The GUI as a saved phone holds it; a kind adds its own state in saveOwn and reads it back in
  // the constructor it is restored with.
  void save(StateWriter& out) const;
  virtual void saveOwn(StateWriter& /*out*/) const {}

 private:
  GuiParts parts_;
  uint32_t book_;
  ModuleId module_;
  uint32_t record_ = 0, displayObject_ = 0, descriptor_ = 0;
  bool shown_ = false;
};

class Guis {
 public:
  explicit Guis(const GuiParts& parts) : parts_(parts) {}
  const GuiParts& parts() const { return parts_; }

  // A GUI of kind Kind for book, made by module; the book's word 6 points to it from now on.
  // Kind's constructor takes (const GuiParts&, book, module, args...).
  template <class Kind, class... Args>
  Kind& create(uint32_t book, ModuleId module, Args&&... args) {
    auto gui = std::make_unique<Kind>(parts_, book, module, std::forward<Args>(args)...);
    Kind& made = *gui;
    add(std::move(gui));
    return made;
  }

  // Lookups of live GUIs by their guest records.
  Gui* find(uint32_t record);
  Gui* byDisplayObject(uint32_t displayObject);
  Gui* byDescriptor(uint32_t descriptor);
  std::vector<Gui*> ofBook(uint32_t book);

  // Takes the GUI off the screen now and destroys it once the current input has ended, so a
  // handler that ends its own GUI finishes without touching freed records.
  void destroy(Gui& gui);
  // At the end of an input: destroys what destroy() put aside and the GUIs of books that are gone.
  void collect();

  // The GUI in front: the shown GUI of the top-most book that has one, newest session first;
  // null when the standby screen is in front.
  Gui* front();

  // The live GUIs, each by its kind's name, made again on load by make (a GUI of a kind it does
  // not know refuses the load). Only between inputs, when no GUI is ending; load only after
  // clear(), before the state it replaces is gone.
  void save(StateWriter& out) const;
  using Maker = std::function<std::unique_ptr<Gui>(std::string_view kind, const Gui::Saved& saved, StateReader& in)>;
  void load(StateReader& in, const Maker& make);
  // Destroys every GUI at once: before a load, whose state replaces what they held.
  void clear();

 private:
  void add(std::unique_ptr<Gui> gui);
  GuiParts parts_;
  std::vector<std::unique_ptr<Gui>> live_;
  std::vector<std::unique_ptr<Gui>> ending_;
};

}  // namespace fw

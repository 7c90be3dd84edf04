// The list menu GUI (CreateListMenu): a title, a count of items whose texts an applet's item
// callback gives on request, a cursor, and actions: back, select, and numbered soft-key actions
// with labels, offered in an options list.
//
// Keys while the list is in front: up and down move the cursor (wrapping), OK runs the select
// action, C and the right soft key the back action; the left soft key runs the one numbered action
// or opens the options list of several. In the options list up and down move, OK and the left soft
// key choose, C and the right soft key close it.
//
// An action handler is called as handler(book, GUI record). It may free its own book: the list
// then finishes the key without touching the book, and the GUI goes when the input ends.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "firmware/gui/gui.h"

namespace fw {

// GUI_MESSAGE as the item callback receives it, in firmware RAM.
struct ItemMessage {
  static constexpr uint32_t kSize = 16;
  static constexpr uint32_t kKind = 0;       // u8: 1 = the list asks for an item's texts
  static constexpr uint32_t kGui = 4;        // the list's GUI record
  static constexpr uint32_t kBook = 8;       // the list's book
  static constexpr uint32_t kIndex = 12;     // the item asked about
  static constexpr uint8_t kItemTexts = 1;
};

class ListMenu : public Gui {
 public:
  static constexpr int kMaxItems = 10000;

  ListMenu(const GuiParts& parts, uint32_t book, ModuleId module);
  ListMenu(const GuiParts& parts, const Saved& saved, StateReader& in);  // restored, with what saveOwn wrote
  ~ListMenu() override;
  void saveOwn(StateWriter& out) const override;

  const char* kind() const override { return "list menu"; }
  void draw(Screen& screen) override;
  std::string look() const override;
  bool key(int key, uint32_t mode) override;

  // ---- what the services set; TextIds handed in belong to the firmware from then on ----
  void setTitle(uint32_t text);
  void setItemHandler(uint32_t function) { itemHandler_ = function; }
  void setCount(int count);
  void setCursor(int index);
  int cursor() const { return cursor_; }
  int count() const { return count_; }
  void setAction(int16_t id, uint32_t handler);
  void setActionText(int16_t id, uint32_t text);

  // The item request in progress when msg is its message; the texts it is given.
  bool answering(uint32_t message) const { return message && message == request_.message; }
  int requestedIndex() const { return request_.index; }
  void giveItemText(uint32_t text, bool second);

  // ---- what the screen shows, for checks ----
  std::u16string titleText() const;
  std::u16string itemText(int index, bool second = false) const;  // as the last repaint asked
  struct SoftKeys { std::u16string left, middle, right; };
  SoftKeys softKeys() const;
  bool optionsOpen() const { return optionsOpen_; }
  std::vector<std::u16string> optionLabels() const;

 private:
  struct Action {
    uint32_t handler = 0;
    uint32_t label = 0;  // TextId, 0 for none
  };
  struct ItemTexts {
    uint32_t text = 0, second = 0;
  };
  struct Request {
    uint32_t message = 0;
    int index = -1;
  };

  void replaceText(uint32_t& slot, uint32_t text);
  std::u16string labelOf(int16_t id) const;
  std::vector<int16_t> softKeyActions() const;  // the numbered actions with a handler, by id
  void askItems(int first, int last);
  void listKey(int key);
  void optionsKey(int key);
  void run(int16_t id);
  void moveCursor(int by);

  uint32_t title_ = 0;
  uint32_t itemHandler_ = 0;
  int count_ = 0, cursor_ = 0;
  std::map<int16_t, Action> actions_;
  std::map<int, ItemTexts> items_;
  Request request_;
  bool optionsOpen_ = false;
  int optionsCursor_ = 0;
};

}  // namespace fw

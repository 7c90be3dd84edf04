/*
 * Keeps a list menu's title, items, actions and cursor, turns keys into cursor moves or calls of
 * guest handlers, and fills the view that is drawn. Item texts are fetched on demand: draw() has
 * askItems() call the item callback for the rows near the cursor, and while request_ is set
 * giveItemText() files the answers in items_. Keys go from key() to listKey() or, while the
 * options list is open, to optionsKey(); both use run() to start an action. The list owns the text
 * ids in title_, items_ and actions_ and releases them when it is destroyed.
 */
#include "firmware/gui/list_menu.h"

#include <algorithm>

#include "firmware/constants.h"
#include "firmware/gui/list_menu_drawing.h"
#include "firmware/gui/screen.h"
#include "emulator/guest_memory.h"
#include "firmware/kernel/guest_calls.h"
#include "firmware/kernel/modules.h"
#include "firmware/resources/record_ram.h"
#include "firmware/resources/texts.h"

namespace fw {
namespace {

constexpr int16_t kBack = int16_t(keys::ACTION_BACK);
constexpr int16_t kSelect = int16_t(keys::ACTION_SELECT1);

// The firmware's own soft-key labels.
constexpr char16_t kBackLabel[] = u"Back";
constexpr char16_t kSelectLabel[] = u"Select";
constexpr char16_t kOptionsLabel[] = u"Options";

bool isSoftKeyAction(int16_t id) { return id != kBack && id != kSelect; }

std::u16string actionFallbackLabel(int16_t id) {
  std::u16string label = u"Action ";
  for (char c : std::to_string(id)) label.push_back(char16_t(c));
  return label;
}

}  // namespace

ListMenu::ListMenu(const GuiParts& parts, uint32_t book, ModuleId module) : Gui(parts, book, module) {}

ListMenu::~ListMenu() {
  auto& texts = parts().texts;
  texts.release(title_);
  for (auto& [id, action] : actions_) texts.release(action.label);
  for (auto& [index, item] : items_) {
    texts.release(item.text);
    texts.release(item.second);
  }
}

// Takes ownership of the new text before letting go of the old one. Setting the id the slot
// already holds must not release it, or the slot would keep the id of a released text.
void ListMenu::replaceText(uint32_t& slot, uint32_t text) {
  auto& texts = parts().texts;
  texts.giveToFirmware(text);
  if (slot != text) texts.release(slot);
  slot = text;
}

void ListMenu::setTitle(uint32_t text) { replaceText(title_, text); }

void ListMenu::setCount(int count) {
  count_ = std::clamp(count, 0, kMaxItems);
  // The cursor is clamped again for the new count: with the cursor at 9, a count cut from 10 to 4
  // moves it to 3, and a count of 0 moves it to 0. Texts of items past the new end stay in items_,
  // and draw() passes over them.
  setCursor(cursor_);
}

void ListMenu::setCursor(int index) { cursor_ = count_ ? std::clamp(index, 0, count_ - 1) : 0; }

// A handler of 0 removes the action together with its label, so setting a handler again later
// starts without the old text. Replacing one handler with another keeps the label.
void ListMenu::setAction(int16_t id, uint32_t handler) {
  if (handler) {
    actions_[id].handler = handler;
    return;
  }
  auto it = actions_.find(id);
  if (it == actions_.end()) return;
  parts().texts.release(it->second.label);
  actions_.erase(it);
}

// The label may come before the handler: operator[] then makes an entry with handler 0, which
// softKeyActions() leaves out until setAction() fills it.
void ListMenu::setActionText(int16_t id, uint32_t text) { replaceText(actions_[id].label, text); }

void ListMenu::giveItemText(uint32_t text, bool second) {
  ItemTexts& item = items_[request_.index];
  replaceText(second ? item.second : item.text, text);
}

// ---- what is shown ----

std::u16string ListMenu::titleText() const { return parts().texts.units(title_); }

std::u16string ListMenu::itemText(int index, bool second) const {
  auto it = items_.find(index);
  if (it == items_.end()) return {};
  return parts().texts.units(second ? it->second.second : it->second.text);
}

// The map yields ids in ascending order. optionLabels() and optionsKey() both go by this order, so
// a position in the options list names and runs the same action.
std::vector<int16_t> ListMenu::softKeyActions() const {
  std::vector<int16_t> ids;
  for (auto& [id, action] : actions_)
    if (isSoftKeyAction(id) && action.handler) ids.push_back(id);
  return ids;
}

std::u16string ListMenu::labelOf(int16_t id) const {
  auto it = actions_.find(id);
  if (it != actions_.end() && it->second.label) return parts().texts.units(it->second.label);
  return actionFallbackLabel(id);
}

std::vector<std::u16string> ListMenu::optionLabels() const {
  std::vector<std::u16string> labels;
  for (int16_t id : softKeyActions()) labels.push_back(labelOf(id));
  return labels;
}

ListMenu::SoftKeys ListMenu::softKeys() const {
  if (optionsOpen_) return {kSelectLabel, {}, kBackLabel};
  SoftKeys keys;
  auto numbered = softKeyActions();
  if (numbered.size() == 1) keys.left = labelOf(numbered.front());
  else if (numbered.size() > 1) keys.left = kOptionsLabel;
  if (actions_.contains(kSelect)) keys.middle = kSelectLabel;
  if (actions_.contains(kBack)) keys.right = kBackLabel;
  return keys;
}

// Text ids and handler addresses stand in for what they lead to. Count 3, cursor 1 and title id 7
// begin the key with "3/1/7", and an open options list adds "/options0" for its first entry. Item
// texts are left out, since draw() itself is what asks for them.
std::string ListMenu::look() const {
  std::string key = std::to_string(count_) + "/" + std::to_string(cursor_) + "/" + std::to_string(title_);
  if (optionsOpen_) key += "/options" + std::to_string(optionsCursor_);
  for (auto& [id, action] : actions_)
    key += "/" + std::to_string(id) + ":" + std::to_string(action.handler) + ":" + std::to_string(action.label);
  return key;
}

// Asks the item callback for the texts of items first to last, one message each. A callback in
// no live module is never called; one that faults ends the requests.
void ListMenu::askItems(int first, int last) {
  Module* handlerModule = itemHandler_ ? parts().modules.at(itemHandler_) : nullptr;
  if (!handlerModule || !handlerModule->alive) return;
  ModuleId caller = handlerModule->id;
  // The handler and its module's id are copied, so the remaining requests go to the same function
  // even if the callback sets another one.
  uint32_t handler = itemHandler_;
  uint32_t message = parts().ram.allocRecord(ItemMessage::kSize);
  auto& memory = parts().ram.memory();
  for (int index = first; index <= last; ++index) {
    memory.fill(message, 0, ItemMessage::kSize);
    memory.write8(message + ItemMessage::kKind, ItemMessage::kItemTexts);
    memory.write32(message + ItemMessage::kGui, record());
    memory.write32(message + ItemMessage::kBook, book());
    memory.write32(message + ItemMessage::kIndex, uint32_t(index));
    request_ = {message, index};
    bool answered = parts().guest.callGuest(caller, handler, {message}).has_value();
    if (!answered) break;
  }
  // Cleared before the record is freed, so answering() no longer accepts the address of this
  // message.
  request_ = {};
  parts().ram.freeRecord(message);
}

void ListMenu::draw(Screen& screen) {
  // Enough rows on both sides of the cursor for any scroll position the drawing picks.
  int reach = screen.height() / 16 + 1;
  // On a screen 220 high, reach is 220 / 16 + 1 = 14; with the cursor at 20 of 100 items, items 6
  // to 34 are asked for. The callback may change the count, so the view is sized only after this.
  if (count_) askItems(std::max(0, cursor_ - reach), std::min(count_ - 1, cursor_ + reach));

  display::ListMenuView view;
  view.title = screen.glyphs(titleText());
  view.items.resize(size_t(count_));
  for (auto& [index, item] : items_) {
    if (index >= count_) continue;
    view.items[size_t(index)] = {screen.glyphs(itemText(index)), screen.glyphs(itemText(index, true))};
  }
  view.cursor = cursor_;
  SoftKeys keys = softKeys();
  view.leftSoftKey = screen.glyphs(keys.left);
  view.middleSoftKey = screen.glyphs(keys.middle);
  view.rightSoftKey = screen.glyphs(keys.right);
  if (optionsOpen_) {
    for (auto& label : optionLabels()) view.optionsMenu.push_back(screen.glyphs(label));
    view.optionsCursor = optionsCursor_;
  }
  display::drawListMenu(screen.framebuffer(), screen.fonts(), view);

  screen.note(titleText());
  for (auto& [index, item] : items_)
    if (index < count_) {
      screen.note(itemText(index));
      screen.note(itemText(index, true));
    }
  for (auto* label : {&keys.left, &keys.middle, &keys.right})
    if (!label->empty()) screen.note(*label);
  if (optionsOpen_)
    for (auto& label : optionLabels()) screen.note(label);
}

// ---- keys ----

bool ListMenu::key(int key, uint32_t mode) {
  static constexpr uint32_t kListKeys[] = {keys::KEY_UP,    keys::KEY_DOWN,      keys::KEY_ENTER,
                                           keys::KEY_BACK,  keys::KEY_LEFT_SOFT, keys::KEY_RIGHT_SOFT};
  if (std::find(std::begin(kListKeys), std::end(kListKeys), uint32_t(key)) == std::end(kListKeys)) return false;
  bool moves = uint32_t(key) == keys::KEY_UP || uint32_t(key) == keys::KEY_DOWN;
  // The list's keys act on their press (the cursor also on repeats); their other events are
  // kept from the rest of the phone.
  if (mode == keys::KBD_SHORT_PRESS || (moves && mode == keys::KBD_REPEAT)) {
    if (optionsOpen_) optionsKey(key);
    else listKey(key);
  }
  return true;
}

void ListMenu::moveCursor(int by) {
  // count_ is added before the remainder because C++ gives a negative dividend a negative
  // remainder: going up from item 0 in a list of 5, (0 - 1 + 5) % 5 = 4, the last item.
  if (count_) cursor_ = (cursor_ + by + count_) % count_;
}

void ListMenu::listKey(int key) {
  switch (uint32_t(key)) {
    case keys::KEY_UP: moveCursor(-1); return;
    case keys::KEY_DOWN: moveCursor(1); return;
    case keys::KEY_ENTER: run(kSelect); return;
    case keys::KEY_BACK:
    case keys::KEY_RIGHT_SOFT: run(kBack); return;
    case keys::KEY_LEFT_SOFT: {
      auto numbered = softKeyActions();
      if (numbered.size() == 1) run(numbered.front());
      else if (numbered.size() > 1) {
        optionsOpen_ = true;
        optionsCursor_ = 0;
      }
      return;
    }
  }
}

void ListMenu::optionsKey(int key) {
  auto numbered = softKeyActions();
  int entries = int(numbered.size());
  switch (uint32_t(key)) {
    case keys::KEY_UP:
      if (entries) optionsCursor_ = (optionsCursor_ + entries - 1) % entries;
      return;
    case keys::KEY_DOWN:
      if (entries) optionsCursor_ = (optionsCursor_ + 1) % entries;
      return;
    case keys::KEY_ENTER:
    case keys::KEY_LEFT_SOFT:
      optionsOpen_ = false;
      // Actions may have been removed since the options list was opened: with the cursor at 2 and
      // two entries left, the key only closes the list. The list is closed before run(), as
      // nothing should follow the handler.
      if (optionsCursor_ < entries) run(numbered[size_t(optionsCursor_)]);
      return;
    case keys::KEY_BACK:
    case keys::KEY_RIGHT_SOFT: optionsOpen_ = false; return;
  }
}

// Runs an action's handler as handler(book, GUI record). After it returns nothing of the book is
// touched: the handler may have freed it.
void ListMenu::run(int16_t id) {
  auto it = actions_.find(id);
  if (it == actions_.end() || !it->second.handler) return;
  // Copied out because the handler may remove its own action, which erases the entry it points
  // into.
  uint32_t handler = it->second.handler;
  Module* handlerModule = parts().modules.at(handler);
  if (!handlerModule || !handlerModule->alive) return;
  parts().guest.callGuest(handlerModule->id, handler, {book(), record()});
}

void ListMenu::saveOwn(StateWriter& out) const {
  out.u32(title_);
  out.u32(itemHandler_);
  out.i32(count_);
  out.i32(cursor_);
  out.count(actions_.size());
  for (auto& [id, action] : actions_) {
    out.u16(uint16_t(id));
    out.u32(action.handler);
    out.u32(action.label);
  }
  out.count(items_.size());
  for (auto& [index, item] : items_) {
    out.i32(index);
    out.u32(item.text);
    out.u32(item.second);
  }
  out.u32(request_.message);
  out.i32(request_.index);
  out.boolean(optionsOpen_);
  out.i32(optionsCursor_);
}

// Reads in the order saveOwn() wrote; loadSaved() has already taken the base fields from the
// reader. Text ids are kept as they are, without giveToFirmware(), as the saved list owned them
// already. The count comes before the cursor because it bounds it: an empty list allows only 0.
ListMenu::ListMenu(const GuiParts& parts, const Saved& saved, StateReader& in) : Gui(parts, saved) {
  title_ = in.u32();
  itemHandler_ = in.u32();
  count_ = int(in.within(0, kMaxItems, "a list's item count"));
  cursor_ = int(in.within(0, uint32_t(std::max(count_ - 1, 0)), "a list's cursor"));
  for (size_t n = in.count(10); n > 0; --n) {
    int16_t id = int16_t(in.u16());
    Action& action = actions_[id];
    action.handler = in.u32();
    action.label = in.u32();
  }
  for (size_t n = in.count(12); n > 0; --n) {
    int index = in.i32();
    ItemTexts& item = items_[index];
    item.text = in.u32();
    item.second = in.u32();
  }
  request_.message = in.u32();
  request_.index = in.i32();
  optionsOpen_ = in.boolean();
  optionsCursor_ = in.i32();
  if (optionsCursor_ < 0 || size_t(optionsCursor_) > actions_.size()) in.fail("a list's options cursor is out of range");
}

}  // namespace fw

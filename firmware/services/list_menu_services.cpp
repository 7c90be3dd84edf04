// The list menu's services: made for a book, filled through its item callback, shown.
#include "firmware/gui/list_menu.h"
#include "firmware/gui/screen.h"
#include "firmware/services/service_signatures.h"

namespace fw::services {
namespace {

ListMenu* listAt(ServiceCall& c, const arg::Pointer& gui) {
  return dynamic_cast<ListMenu*>(c.phone.guis().find(gui.address()));
}

// The list answering an item message, if one is.
ListMenu* listAnswering(ServiceCall& c, const arg::Pointer& message) {
  uint32_t at = message.nonNull();
  ListMenu* list = dynamic_cast<ListMenu*>(c.phone.guis().find(c.memory().read32(at + ItemMessage::kGui)));
  return list && list->answering(at) ? list : nullptr;
}

// A TextId handed over is the firmware's even when nothing takes it: it is released.
void dropText(ServiceCall& c, arg::TextId text) {
  c.phone.texts().giveToFirmware(text.id);
  c.phone.texts().release(text.id);
}

// Runs use on the list that gui names and asks for a repaint; 0 for anything else.
template <class Use>
uint32_t onList(ServiceCall& c, const arg::Pointer& gui, Use use) {
  ListMenu* list = listAt(c, gui);
  if (!list) return 0;
  uint32_t result = use(*list);
  c.phone.screen().invalidate();
  return result;
}

// onList for a service that hands over a TextId: released when gui names no list.
template <class Use>
uint32_t onListGiving(ServiceCall& c, const arg::Pointer& gui, arg::TextId text, Use use) {
  if (!listAt(c, gui)) {
    dropText(c, text);
    return 0;
  }
  return onList(c, gui, use);
}

// SetItemText and SetItemSecondText: the texts of the item the list is asking about.
uint32_t giveItemText(ServiceCall& c, const arg::Pointer& message, arg::TextId text, bool second) {
  ListMenu* list = listAnswering(c, message);
  if (!list) {
    dropText(c, text);
    return 0;
  }
  list->giveItemText(text.id, second);
  return 1;
}

}  // namespace

uint32_t CreateListMenu(ServiceCall& c, arg::Pointer book, int32_t) {
  if (!c.phone.books().find(book.address())) return 0;
  return c.phone.guis().create<ListMenu>(book.address(), c.caller).record();
}

uint32_t ShowGui(ServiceCall& c, arg::Pointer gui) {
  Gui* shown = c.phone.guis().find(gui.address());
  if (!shown) return 0;
  shown->show();
  c.phone.screen().invalidate();
  return 1;
}

uint32_t SetGuiOption(ServiceCall&, arg::Pointer, int32_t) { return 0; }

uint32_t SetGuiTitle(ServiceCall& c, arg::Pointer gui, arg::TextId title) {
  return onListGiving(c, gui, title, [&](ListMenu& list) {
    list.setTitle(title.id);
    return 1u;
  });
}

// Action ids are signed 16-bit: ACTION_BACK and ACTION_SELECT1, or a soft-key action's number.
uint32_t SetGuiActionText(ServiceCall& c, arg::Pointer gui, int32_t action, arg::TextId label) {
  return onListGiving(c, gui, label, [&](ListMenu& list) {
    list.setActionText(int16_t(action), label.id);
    return 1u;
  });
}

uint32_t SetGuiAction(ServiceCall& c, arg::Pointer gui, int32_t action, arg::Callback handler) {
  return onList(c, gui, [&](ListMenu& list) {
    list.setAction(int16_t(action), handler.address);
    return 1u;
  });
}

uint32_t SetListItemHandler(ServiceCall& c, arg::Pointer gui, arg::Callback handler) {
  return onList(c, gui, [&](ListMenu& list) {
    list.setItemHandler(handler.address);
    return 1u;
  });
}

uint32_t SetListItemCount(ServiceCall& c, arg::Pointer gui, int32_t count) {
  return onList(c, gui, [&](ListMenu& list) {
    list.setCount(count);
    return 1u;
  });
}

uint32_t SetSelectedItem(ServiceCall& c, arg::Pointer gui, int32_t index) {
  return onList(c, gui, [&](ListMenu& list) {
    list.setCursor(index);
    return 1u;
  });
}

uint32_t GetSelectedItem(ServiceCall& c, arg::Pointer gui) {
  return onList(c, gui, [](ListMenu& list) { return uint32_t(list.cursor()); });
}

uint32_t GetItemIndex(ServiceCall& c, arg::Pointer message) {
  ListMenu* list = listAnswering(c, message);
  return list ? uint32_t(list->requestedIndex()) : uint32_t(-1);
}

uint32_t SetItemText(ServiceCall& c, arg::Pointer message, arg::TextId text) {
  return giveItemText(c, message, text, false);
}

uint32_t SetItemSecondText(ServiceCall& c, arg::Pointer message, arg::TextId text) {
  return giveItemText(c, message, text, true);
}

}  // namespace fw::services

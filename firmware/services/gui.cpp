// The list menu's services: made for a book, filled through its item callback, shown.
#include "firmware/gui/list_menu.h"
#include "firmware/gui/screen.h"
#include "firmware/service_call.h"

namespace fw {
namespace {

ListMenu* listAt(ServiceCall& c, unsigned index) {
  return dynamic_cast<ListMenu*>(c.phone.guis().find(c.arg(index)));
}

// The list answering the item message passed in argument 0, if one is.
ListMenu* listAnswering(ServiceCall& c) {
  uint32_t message = c.pointer(0);
  ListMenu* list = dynamic_cast<ListMenu*>(c.phone.guis().find(c.memory().read32(message + ItemMessage::kGui)));
  return list && list->answering(message) ? list : nullptr;
}

// A TextId handed over is the firmware's even when nothing takes it: it is released.
void dropText(ServiceCall& c, uint32_t text) {
  c.phone.texts().giveToFirmware(text);
  c.phone.texts().release(text);
}

// Binds a service that works on the list in argument 0 and answers 0 for anything else.
void bindOnList(Registry& r, const char* name, std::function<uint32_t(ListMenu&, ServiceCall&)> use) {
  r.bind(name, [use = std::move(use)](ServiceCall& c) -> uint32_t {
    ListMenu* list = listAt(c, 0);
    if (!list) return 0;
    uint32_t result = use(*list, c);
    c.phone.screen().invalidate();
    return result;
  });
}

// SetItemText and SetItemSecondText: the texts of the item the list is asking about.
void bindItemText(Registry& r, const char* name, bool second) {
  r.bind(name, [second](ServiceCall& c) -> uint32_t {
    ListMenu* list = listAnswering(c);
    if (!list) {
      dropText(c, c.arg(1));
      return 0;
    }
    list->giveItemText(c.arg(1), second);
    return 1;
  });
}

}  // namespace

void registerGuiServices(Phone& phone) {
  auto& r = phone.registry();
  r.bind("CreateListMenu", [](ServiceCall& c) -> uint32_t {
    uint32_t book = c.arg(0);
    if (!c.phone.books().find(book)) return 0;
    return c.phone.guis().create<ListMenu>(book, c.caller).record();
  });
  r.bind("ShowGui", [](ServiceCall& c) -> uint32_t {
    Gui* gui = c.phone.guis().find(c.arg(0));
    if (!gui) return 0;
    gui->show();
    c.phone.screen().invalidate();
    return 1;
  });
  r.bind("SetGuiOption", [](ServiceCall&) -> uint32_t { return 0; });
  r.bind("SetGuiTitle", [](ServiceCall& c) -> uint32_t {
    ListMenu* list = listAt(c, 0);
    if (!list) {
      dropText(c, c.arg(1));
      return 0;
    }
    list->setTitle(c.arg(1));
    c.phone.screen().invalidate();
    return 1;
  });
  r.bind("SetGuiActionText", [](ServiceCall& c) -> uint32_t {
    ListMenu* list = listAt(c, 0);
    if (!list) {
      dropText(c, c.arg(2));
      return 0;
    }
    list->setActionText(int16_t(c.arg(1)), c.arg(2));
    c.phone.screen().invalidate();
    return 1;
  });
  bindOnList(r, "SetListItemHandler", [](ListMenu& list, ServiceCall& c) {
    list.setItemHandler(c.arg(1));
    return 1u;
  });
  bindOnList(r, "SetListItemCount", [](ListMenu& list, ServiceCall& c) {
    list.setCount(c.sarg(1));
    return 1u;
  });
  bindOnList(r, "SetSelectedItem", [](ListMenu& list, ServiceCall& c) {
    list.setCursor(c.sarg(1));
    return 1u;
  });
  bindOnList(r, "GetSelectedItem", [](ListMenu& list, ServiceCall&) { return uint32_t(list.cursor()); });
  // Action ids are signed 16-bit: ACTION_BACK and ACTION_SELECT1, or a soft-key action's number.
  bindOnList(r, "SetGuiAction", [](ListMenu& list, ServiceCall& c) {
    list.setAction(int16_t(c.arg(1)), c.arg(2));
    return 1u;
  });
  r.bind("GetItemIndex", [](ServiceCall& c) -> uint32_t {
    ListMenu* list = listAnswering(c);
    return list ? uint32_t(list->requestedIndex()) : uint32_t(-1);
  });
  bindItemText(r, "SetItemText", false);
  bindItemText(r, "SetItemSecondText", true);
}

}  // namespace fw

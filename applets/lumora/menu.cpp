// Lumora's menu: a book of its own holding a five-entry list that toggles the effects, with a
// soft key for the key mode and one that switches Lumora off. The book exists only while open.
#include "lumora.h"

USE_CONST(ACTION_BACK);
USE_CONST(ACTION_SELECT1);

extern "C" {
int onLBMessage(GUI_MESSAGE* msg);
void onEnterPressed(BOOK* book, void* data);
void onMyBookClose(BOOK* book);
int onUserInactivity(void* data, BOOK* book);
void kill(BOOK* book, void* data);
int CreateMenu(void* data, BOOK* book);
GUI* CreateGuiList(void* data, BOOK* book);
void CreateBookLst(MyBOOK* book);
}

DEFINE_PAGE(bk, "MY_BasePage", PAGE_ENTRY(USER_INACTIVITY_EVENT, onUserInactivity), PAGE_END(0));

extern "C" {
MyBOOK* bman_book = 0;
int UserInactivityEventEnabled = 1;
}

// A list entry: Lumora uses only its label.
struct ENTRY {
  WCHAR* label;
  int reserved[3];
};
static_assert(sizeof(ENTRY) == 16, "an entry record is 16 bytes");

constexpr int kEntryCount = 5;
constexpr int kItemTextUnits = 100;
constexpr int kOffAction = 1;
constexpr int kModeAction = 3;
constexpr uint8_t kItemTextRequest = 1;

static const char book_name[] = "Lumora";
static const WCHAR title_text[] = u"Lumora";
// Labels in list order (CP1251 byte values): start all, blink torch, blink display, vibra,
// smooth blinking.
static const WCHAR* const entry_labels[kEntryCount] = {
    u"Çàïóñòèòü âñ¸", u"Ìèã.ôîíàðü", u"Ìèã.äèñïëåé", u"Âèáðà", u"Ïëàâíîå ìèãàíèå",
};
static const WCHAR second_text[] = u"Lumora\nmenu edition\nby the Lumora team";
static const WCHAR off_text[] = u"Âûêëþ÷èòü ýëüô";    // switch the elf off
static const WCHAR mode_text[] = u"Áåç ìåíþ";         // without menu

static MyBOOK* Menu(BOOK* book) { return (MyBOOK*)book; }

extern "C" int Lumora_ME(BOOK* book) { return book->onClose == onMyBookClose ? 1 : 0; }

extern "C" int CreateBookList() {
  if (bman_book) return 0;
  bman_book = (MyBOOK*)MemAlloc(sizeof(MyBOOK));
  MemSet(bman_book, 0, sizeof(MyBOOK));
  BookCreate(&bman_book->book, onMyBookClose, &bk, book_name, -1, 0);
  bman_book->entries = ListCreate();
  CreateMenu(0, &bman_book->book);
  return 0;
}

extern "C" int CreateMenu(void*, BOOK* book) {
  Menu(book)->gui = CreateGuiList(0, book);
  ShowGui(Menu(book)->gui);
  return 0;
}

extern "C" GUI* CreateGuiList(void*, BOOK* book) {
  GUI* gui = CreateListMenu(book, 0);
  Menu(book)->gui = gui;
  SetGuiTitle(gui, TextFromWide(title_text, 0, 0xFFFF));
  CreateBookLst(Menu(book));
  SetListItemHandler(gui, onLBMessage);
  SetGuiOption(gui, 0);
  SetSelectedItem(gui, 0);
  SetGuiAction(gui, ACTION_BACK, CloseMyBook);
  SetGuiAction(gui, ACTION_SELECT1, onEnterPressed);
  SetGuiAction(gui, kOffAction, kill);
  SetGuiActionText(gui, kOffAction, TextFromWide(off_text, 0, 0xFFFF));
  SetGuiAction(gui, kModeAction, menu);
  SetGuiActionText(gui, kModeAction, TextFromWide(mode_text, 0, 0xFFFF));
  return gui;
}

// Each entry goes to the head of the list, so the labels are inserted last entry first.
extern "C" void CreateBookLst(MyBOOK* book) {
  for (int i = kEntryCount - 1; i >= 0; i--) {
    ENTRY* entry = new ENTRY;
    entry->label = new WCHAR[WideLength(entry_labels[i]) + 1];
    WideCopy(entry->label, entry_labels[i]);
    ListInsertFirst(book->entries, entry);
  }
  SetListItemCount(book->gui, kEntryCount);
}

extern "C" int onLBMessage(GUI_MESSAGE* msg) {
  MyBOOK* book = (MyBOOK*)FindBookBy(Lumora_ME);
  if (book && msg->kind == kItemTextRequest) {
    ENTRY* entry = (ENTRY*)ListElementAt(book->entries, GetItemIndex(msg));
    if (entry) {
      SetItemText(msg, TextFromWide(entry->label, 0, kItemTextUnits));
      SetItemSecondText(msg, TextFromWide(second_text, 0, kItemTextUnits));
    }
  }
  return 1;
}

// Every entry is a toggle: choosing one whose effect is on switches it off.
extern "C" void onEnterPressed(BOOK* book, void*) {
  GUI* gui = Menu(book)->gui;
  if (GetSelectedItem(gui) == 0) {
    blink();
    level = 50;
    displing();
    vibring();
    vi = 100;
  }
  if (GetSelectedItem(gui) == 1) {
    blink();
    level = 50;
  }
  if (GetSelectedItem(gui) == 2) displing();
  if (GetSelectedItem(gui) == 3) vibring();
  if (GetSelectedItem(gui) == 4) {
    plaving();
    vi = 100;
  }
}

extern "C" void CloseMyBook(BOOK* book, void*) {
  BookFree(book);
  bman_book = 0;
}

// Releases the entries with their labels, then the list itself. The menu is closed from here on,
// however the firmware came to free the book.
extern "C" void onMyBookClose(BOOK* book) {
  if (!book) return;
  LIST* entries = Menu(book)->entries;
  for (int i = 0; i < entries->count; i++) {
    ENTRY* entry = (ENTRY*)ListElementAt(entries, i);
    delete[] entry->label;
    delete entry;
  }
  ListFree(entries);
  bman_book = 0;
}

extern "C" int onUserInactivity(void*, BOOK* book) {
  if (UserInactivityEventEnabled) CloseMyBook(book, 0);
  return 0;
}

// The off action: silences every effect, gives a blinking display its full backlight back,
// removes the key hook, closes the menu and unloads.
extern "C" void kill(BOOK* book, void*) {
  TimerStop(&timerPlavi);
  SetKeyHook(NewKey, 0);
  StopDisplayBlink(flag2 || flag6);
  TimerStop(&timer);
  TimerStop(&timerVibra);
  SetTorchLevel(0);
  SetVibration(0);
  DeferCall(elf_exit);
  BookFree(book);
}

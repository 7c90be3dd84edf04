// Orvane: takes the on/off key's events so the phone cannot be switched off from the keypad.
#include "applet.h"

USE_CONST(ONOFFKEY_SHORT_PRESS_EVENT);
USE_CONST(ONOFFKEY_LONG_PRESS_EVENT);

static const char book_name[] = "Orvane";
static const WCHAR author_text[] = u"Orvane\nv1.4\nOn/off key guard, by the Orvane team";
static const WCHAR refusal_text[] = u"Orvane\nis already running";

extern "C" int ShowAuthorInfo(void* data, BOOK* book);

DEFINE_PAGE(base_page, "HW_BasePage", PAGE_ENTRY(AUTHOR_INFO_EVENT, ShowAuthorInfo), PAGE_END(0));

extern "C" int isOrvaneActive(BOOK* book) { return StrCompare(BookName(book), book_name) == 0 ? 1 : 0; }

extern "C" int ShutdownHook1(UI_MESSAGE*) { return 1; }
extern "C" int ShutdownHook2(UI_MESSAGE*) { return 1; }

extern "C" int ShowAuthorInfo(void* data, BOOK*) {
  TEXTID text = TextFromWide(author_text, 0, 0xFFFF);
  ShowMessageBox(EMPTY_TEXTID, text, 0, 1, 5000, *(BOOK**)data);
  return 1;
}

int main() {
  if (FindBookBy(isOrvaneActive)) {
    TEXTID text = TextFromWide(refusal_text, 0, 0xFFFF);
    ShowMessageBox(EMPTY_TEXTID, text, 0, 1, 3000, 0);
    DeferCall(elf_exit);
    return 0;
  }
  BOOK* record = (BOOK*)MemAlloc(48);
  MemSet(record, 0, 48);
  BookCreate(record, 0, &base_page, book_name, -1, 0);
  SetEventHook(ONOFFKEY_SHORT_PRESS_EVENT, ShutdownHook1, 1);
  SetEventHook(ONOFFKEY_LONG_PRESS_EVENT, ShutdownHook2, 1);
  return 0;
}

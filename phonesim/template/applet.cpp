// @NAME@: a resident applet. It counts the keys pressed and shows the count on the * key; the
// sessions manager's About tells what it is, and its Close unloads it.
#include "applet.h"

USE_CONST(KEY_STAR);
USE_CONST(KBD_SHORT_PRESS);

static const char book_name[] = "@NAME@";
static const WCHAR about_text[] = u"@NAME@ 1.0\nCounts your keys: * shows how many";

extern "C" int onTerminate(void* data, BOOK* book);
extern "C" int onAbout(void* data, BOOK* book);

DEFINE_PAGE(base_page, "@NAME@_BasePage", PAGE_ENTRY(TERMINATE_EVENT, onTerminate),
            PAGE_ENTRY(AUTHOR_INFO_EVENT, onAbout), PAGE_END(0));

static BOOK* book = 0;
static int presses = 0;

// "Keys: N" as 16-bit units, for TextFromWide.
static void countText(WCHAR* out, int count) {
  static const WCHAR label[] = u"Keys: ";
  int at = 0;
  for (; label[at]; at++) out[at] = label[at];
  WCHAR digits[12];
  int n = 0;
  do {
    digits[n++] = WCHAR(u'0' + count % 10);
    count /= 10;
  } while (count > 0);
  while (n > 0) out[at++] = digits[--n];
  out[at] = 0;
}

extern "C" int onKey(int key, int, int mode) {
  if (mode != KBD_SHORT_PRESS) return 0;
  if (key != KEY_STAR) {
    presses++;
    return 0;  // 0: the phone still gets the key
  }
  WCHAR text[32];
  countText(text, presses);
  ShowMessageBox(EMPTY_TEXTID, TextFromWide(text, 0, 0xFFFF), 0, 1, 3000, book);
  return 0;
}

// Called as the book goes (Close, or the phone's own end of it): take back the hook, then let
// the whole module go once this callback has returned.
extern "C" void onClose(BOOK* closing) {
  if (!closing) return;
  SetKeyHook(onKey, 0);
  DeferCall(elf_exit);
}

extern "C" int onTerminate(void*, BOOK* closing) {
  BookFree(closing);
  return 1;
}

extern "C" int onAbout(void*, BOOK*) {
  ShowMessageBox(EMPTY_TEXTID, TextFromWide(about_text, 0, 0xFFFF), 0, 1, 5000, book);
  return 0;
}

int main() {
  if (findbook(book_name)) {  // already running: one is enough
    DeferCall(elf_exit);
    return 0;
  }
  book = (BOOK*)MemAlloc(48);
  MemSet(book, 0, 48);
  BookCreate(book, onClose, &base_page, book_name, -1, 0);
  SetKeyHook(onKey, 1);
  return 0;
}

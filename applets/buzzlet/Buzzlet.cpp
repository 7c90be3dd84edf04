// Buzzlet: a short buzz on every key event while the keypad is not locked.
#include "applet.h"

static const char book_name[] = "Buzzlet";
static const WCHAR author_text[] = u"Buzzlet_v.2\nKey vibration, by the Buzzlet team";
// Read in CP1251: "press launch less often", six exclamation marks.
static const WCHAR refusal_text[] = u"Ìåíüøå çàïóñê ùåëêàé !!!!!!";

extern "C" int TerminateElf(void* data, BOOK* book);
extern "C" int ShowAuthorInfo(void* data, BOOK* book);

DEFINE_PAGE(base_page, "MY_BasePage", PAGE_ENTRY(TERMINATE_EVENT, TerminateElf),
            PAGE_ENTRY(AUTHOR_INFO_EVENT, ShowAuthorInfo), PAGE_END(0));

BOOK* MYBook;
int level;
TIMERID timer;

extern "C" void onTimer(TIMERID*, LPARAM) { SetVibration(0); }

extern "C" int NewKey(int key, int, int) {
  if (IsKeyLocked()) return 0;
  if (key == 0) return 0;
  Vibrate(30, level, 0);
  TimerStop(&timer);
  timer = TimerStart(100, onTimer, 0);
  return 0;
}

extern "C" void onCloseMYBook(BOOK* book) {
  if (!book) return;
  SetKeyHook(NewKey, 0);
  TimerStop(&timer);
  SetVibration(0);
  DeferCall(elf_exit);
}

extern "C" BOOK* CreateMYBook() {
  MYBook = (BOOK*)MemAlloc(48);
  MemSet(MYBook, 0, 48);
  BookCreate(MYBook, onCloseMYBook, &base_page, book_name, -1, 0);
  return MYBook;
}

extern "C" int TerminateElf(void*, BOOK* book) {
  BookFree(book);
  return 1;
}

extern "C" int ShowAuthorInfo(void* data, BOOK*) {
  TEXTID text = TextFromWide(author_text, 0, 0xFFFF);
  ShowMessageBox(EMPTY_TEXTID, text, 0, 1, 5000, *(BOOK**)data);
  level = level < 50 ? level + 50 : 0;
  return 0;
}

int main() {
  if (findbook(book_name)) {
    TEXTID text = TextFromWide(refusal_text, 0, 0xFFFF);
    ShowMessageBox(EMPTY_TEXTID, text, 0, 1, 5000, 0);
    DeferCall(elf_exit);
    return 0;
  }
  CreateMYBook();
  SetKeyHook(NewKey, 1);
  return 0;
}

// Noctavo's start: the checks, the resident book and its page, the hooks, and the way out.
#include "noctavo.h"

USE_CONST(RETURN_TO_STANDBY_EVENT);

static const char book_name[] = "Noctavo 1.06Debug ";

// The message of each start-up check, by code -1 to -7.
static const WCHAR* const refusals[] = {
    u"TimeFormat Function 1BD not found.\nClosing elf.",
    u"DateFormat Function 1BC not found.\nClosing elf.",
    u"Noctavo.ini not found.\nClosing elf.",
    u"Noctavo is already running.\nClosing elf.",
    u"Date2ID Function 1BE not found.\nClosing elf.",
    u"GetChipID Function 24E not found.\nClosing elf.",
    u"Backlight Function 16F not found.\nClosing elf.",
};

extern "C" int OnExit(void* data, BOOK* book);
extern "C" int OnAuthorInfo(void* data, BOOK* book);

DEFINE_PAGE(base_page, "NV_BasePage", PAGE_ENTRY(TERMINATE_EVENT, OnExit),
            PAGE_ENTRY(AUTHOR_INFO_EVENT, OnAuthorInfo), PAGE_END(0x40));

extern "C" int OurBook(BOOK* book) { return StrCompare(BookName(book), book_name) == 0 ? 1 : 0; }

// A service counts as missing when its address, taken as a signed number, is negative.
static bool Missing(void* address) { return (int)address < 0; }

extern "C" int init_var(void) {
  if (GetGPSini()) gps = 1;
  if (Missing(SERVICE_ADDRESS(TimeFormat))) return -1;
  if (Missing(SERVICE_ADDRESS(DateFormat))) return -2;
  if (get_ini_key()) return -3;
  if (FindBookBy(OurBook)) return -4;
  if (Missing(SERVICE_ADDRESS(Date2ID))) return -5;
  if (Missing(SERVICE_ADDRESS(GetChipID))) return -6;
  if (Missing(SERVICE_ADDRESS(Backlight))) return -7;
  ProbePhone();
  return 0;
}

extern "C" int OnExit(void*, BOOK* book) {
  BookFree(book);
  return 1;
}

extern "C" int OnAuthorInfo(void* data, BOOK*) {
  WCHAR text[257];  // 256 characters and the terminator
  FormatWideString(text, 256, u"%s v%s\n%s", "Noctavo", "1.06Debug ",
                   "Sleep screen, by the Noctavo team");
  ShowMessageBox(EMPTY_TEXTID, TextFromWide(text, 0, 256), 0xFFFF, 1, 2000, *(BOOK**)data);
  return 1;
}

extern "C" void onCloseNVBook(BOOK* book) {
  if (!book) return;
  SetEventHook(hook_ev, onNoctavoActivate, 0);
  SetEventHook(RETURN_TO_STANDBY_EVENT, RTS, 0);
  SetKeyHook(NewKey, 0);
  TimerStop(&s_timer);
  DeferCall(elf_exit);
}

extern "C" BOOK* CreateNVBook(void) {
  BOOK* record = (BOOK*)MemAlloc(48);
  MemSet(record, 0, 48);
  BookCreate(record, onCloseNVBook, &base_page, book_name, -1, 0);
  return record;
}

int main() {
  int code = init_var();
  if (code) {
    TEXTID text = TextFromWide(refusals[-code - 1], 0, 0xFFFF);
    ShowMessageBox(EMPTY_TEXTID, text, 0xFFFF, 1, 2000, 0);
    DeferCall(elf_exit);
    return -1;
  }
  CreateNVBook();
  SetEventHook(RETURN_TO_STANDBY_EVENT, RTS, 1);
  SetEventHook(hook_ev, onNoctavoActivate, 1);
  // The screen-lock pair is optional: a phone without it has nothing to pass on.
  if (!Missing(SERVICE_ADDRESS(GetScreenLockState)) && !Missing(SERVICE_ADDRESS(SetScreenLockState)))
    SetScreenLockState(GetScreenLockState(), 0);
  SetKeyHook(NewKey, 1);
  ScrollInd = DISPLAY_WIDTH / 2;
  return 0;
}

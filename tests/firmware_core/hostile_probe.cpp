// A hostile applet: each function misuses the firmware the way a careless or malicious applet
// developer might. The test calls them one by one and checks that the phone survives each.
#include "applet.h"

extern "C" {

BOOK* book;

static BOOK* newBook(const char* name, PAGE_DESC* page) {
  book = (BOOK*)MemAlloc(48);
  MemSet(book, 0, 48);
  BookCreate(book, 0, page, name, -1, 0);
  return book;
}

// A book whose page pointer points nowhere: the firmware reads it on About, Close and idle.
void wildPage(void) { newBook("WildPage", (PAGE_DESC*)0x100); }

// Firmware RAM grows with every list: almost all of it, then stay resident.
void fillFirmwareRam(int lists) {
  for (int i = 0; i < lists; i++) ListCreate();
}

static void rearm(TIMERID*, LPARAM) { TimerStart(0, rearm, 0); }
void timerAtOneInstant(void) { TimerStart(0, rearm, 0); }

static void again(void) { DeferCall(again); }
void deferForever(void) { DeferCall(again); }
static void idle(void) {}
void deferMany(void) {
  for (int i = 0; i < 200000; i++) DeferCall(idle);
}

// A function pointer into another module, kept after that module may have gone.
void (*stored)(void);
static int callStored(int, int, int) {
  stored();
  return 0;
}
void keepPointer(void (*fn)(void)) {
  stored = fn;
  SetKeyHook(callStored, 1);
}
int nothing(void) { return 7; }
static void noTimer(TIMERID*, LPARAM) {}
// A timer of this module whose callback lies in another module's code.
void timerInto(TIMERFN fn) { TimerStart(1000, fn, 0); }
void deferInto(DEFERFN fn) { DeferCall(fn); }
void startIdleTimer(void) { TimerStart(1000, noTimer, 0); }

// A draw method that draws far more than a screen needs: a stripe on every row across the screen,
// then nine times more over its left half.
static void drawStripes(DISP_OBJ*, int, int, int) {
  for (int i = 0; i < 3200; i++) DrawRect(0, i % 320, i < 320 ? 239 : 119, i % 320, 0xFF000000 | i, 0xFF000000 | i);
}
void drawTooMuch(GUI* gui) { SetDrawMethod(GetDisplayDescriptor(gui->disp), drawStripes); }

// One text drawn again and again between repaints.
int drawTextMany(int times) {
  TEXTID text = TextFromWide(u"flood", 0, 0xFFFF);
  for (int i = 0; i < times; i++) DrawText(text, 0, 0, 0, 239, 40, 20, 5, 0xFFFFFFFF, 0xFFFFFFFF);
  TextFree(text);
  return times;
}

int freeBookRecord(void) {
  newBook("FreedBook", 0);
  return MemFree(book);
}
int doubleFree(void) {
  void* block = MemAlloc(16);
  MemFree(block);
  return MemFree(block);
}
int wildFree(void) { return MemFree((char*)MemAlloc(16) + 4); }
int overrunFree(void) {
  char* block = (char*)MemAlloc(16);
  for (int i = 0; i < 24; i++) block[i] = 'x';
  return MemFree(block);
}

// Texts and open files without end: answers how many were made before the phone refused.
int floodTexts(int units) {
  WCHAR* text = (WCHAR*)MemAlloc(2 * units + 2);
  for (int i = 0; i < units; i++) text[i] = 'a';
  text[units] = 0;
  int made = 0;
  while (made < 100000 && TextFromWide(text, 0, 0xFFFF) != 0x6FFFFFFF) made++;
  MemFree(text);
  return made;
}
int floodFiles(void) {
  const WCHAR* dir = GetFolderPath(22);
  static const WCHAR name[] = u"flood.txt";
  int opened = 0;
  while (opened < 100000 && FileOpen(dir, name, 0x204, 0x180, 0) >= 0) opened++;
  return opened;
}
// A handle of this module's, and a read or write through any handle it is given.
int openOne(void) { return FileOpen(GetFolderPath(22), u"mine.txt", 0x204, 0x180, 0); }
int readHandle(int handle) {
  char bytes[4];
  return FileRead(handle, bytes, 4);
}
int writeHandle(int handle) { return FileWrite(handle, (void*)"abcd", 4); }
int closeHandle(int handle) { return FileClose(handle); }

// Writes the block again and again to one file; answers the bytes the phone took.
int growFile(int chunk) {
  const WCHAR* dir = GetFolderPath(22);
  static const WCHAR name[] = u"grow.txt";
  int handle = FileOpen(dir, name, 0x204, 0x180, 0);
  char* block = (char*)MemAlloc(chunk);
  MemSet(block, 'g', chunk);
  int total = 0;
  for (int i = 0; i < 64; i++) {
    int wrote = FileWrite(handle, block, chunk);
    if (wrote <= 0) break;
    total += wrote;
  }
  FileClose(handle);
  MemFree(block);
  return total;
}

// Hooks, boxes, timers and pictures without end: each answers how many the phone took before it
// said no (or all asked for).
static int keptNothing(int, int, int) { return 0; }
static int tookNothing(UI_MESSAGE*) { return 0; }
int floodKeyHooks(int count) {
  int made = 0;
  // Distinct Thumb addresses across the probe's own code.
  while (made < count && SetKeyHook((KEYHOOK)((char*)keptNothing + 2 * made), 1) == 0) made++;
  return made;
}
int floodEventHooks(int count) {
  int made = 0;
  while (made < count && SetEventHook(0x10000 + made, tookNothing, 1) == 0) made++;
  return made;
}
// Each box closes a millisecond after the one before.
int floodBoxes(int count) {
  int made = 0;
  while (made < count && ShowMessageBox(0x6FFFFFFF, TextFromWide(u"hi", 0, 0xFFFF), 0xFFFF, 1, 1 + made, 0) != 0) made++;
  return made;
}
int floodTimers(int count) {
  int made = 0;
  while (made < count && TimerStart(60000, noTimer, 0) != 0) made++;
  return made;
}
int floodPictures(int count) {
  const WCHAR* dir = GetFolderPath(22);
  int made = 0;
  for (; made < count; made++) {
    WCHAR handle = 0, id = 0xFFFF;
    char error = 0;
    if (GetImageHandle(SYNC, &handle, &error) != 0 || error) break;
    if (RegisterImageFile(SYNC, handle, dir, u"big.png", 0, &id, &error) != 0 || error || id == 0xFFFF) break;
  }
  return made;
}

// Host work without end inside one call: a long text drawn again and again, a large read again
// and again.
int drawLongTextMany(int times) {
  static WCHAR units[60001];
  for (int i = 0; i < 60000; i++) units[i] = i % 4 == 3 ? ' ' : 'w';
  TEXTID text = TextFromWide(units, 0, 0xFFFF);
  for (int i = 0; i < times; i++) DrawText(text, 0, 0, 0, 239, 319, 20, 5, 0xFFFFFFFF, 0xFFFFFFFF);
  TextFree(text);
  return times;
}
int readMany(int times) {
  int handle = openOne();
  char* block = (char*)MemAlloc(1 << 20);
  for (int i = 0; i < times; i++) FileRead(handle, block, 1 << 20);
  MemFree(block);
  FileClose(handle);
  return times;
}

// One box whose body is 60,000 units of short words.
int showLongBox(void) {
  static WCHAR units[60001];
  for (int i = 0; i < 60000; i++) units[i] = i % 4 == 3 ? ' ' : 'w';
  return ShowMessageBox(0x6FFFFFFF, TextFromWide(units, 0, 0xFFFF), 0xFFFF, 1, 5000, 0);
}

// A settings text and a key, straight through.
char* iniValue(const char* text, const char* key) { return IniGetValue(text, key, 0); }

}  // extern "C"

// Nothing in the image calls the probes: main's reference to this table keeps them through the
// link's section garbage collection.
static const void* const probes[] = {
    (void*)wildPage,     (void*)fillFirmwareRam, (void*)timerAtOneInstant, (void*)deferForever,
    (void*)keepPointer,  (void*)nothing,         (void*)timerInto,         (void*)deferInto,
    (void*)startIdleTimer, (void*)freeBookRecord, (void*)doubleFree,       (void*)wildFree,
    (void*)overrunFree,  (void*)floodTexts,      (void*)floodFiles,        (void*)growFile,
    (void*)deferMany,    (void*)openOne,      (void*)readHandle,      (void*)writeHandle,       (void*)closeHandle,
    (void*)drawTooMuch,  (void*)drawTextMany,   (void*)floodKeyHooks,     (void*)floodEventHooks,
    (void*)floodBoxes,   (void*)floodTimers,    (void*)floodPictures,     (void*)drawLongTextMany,
    (void*)readMany,     (void*)showLongBox,    (void*)iniValue};

int main() {
  asm volatile("" : : "r"(probes));
  return 0;
}

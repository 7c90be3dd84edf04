// Guest side of the firmware core tests. Each instance is a module of its own, so the firmware
// attributes its hooks, timers and heap blocks to it. The test calls these functions directly.
#include "applet.h"

extern "C" {

// ---- hooks: every call appends this instance's tag to a log that instances share ----
int* call_log;  // {count, up to 31 tags}; a firmware block the test hands out
int my_tag;
int key_result;
int event_result;

void setup(int* log, int tag, int keyResult, int eventResult) {
  call_log = log;
  my_tag = tag;
  key_result = keyResult;
  event_result = eventResult;
}

static void note() {
  if (call_log && call_log[0] < 31) call_log[++call_log[0]] = my_tag;
}

int KeyHook(int, int, int) {
  note();
  return key_result;
}

int EventHook(UI_MESSAGE*) {
  note();
  return event_result;
}

void hookKeys(int add) { SetKeyHook(KeyHook, add); }
void hookEvent(int event, int add) { SetEventHook(event, EventHook, add); }

// ---- timers: one id slot, and a log of the values the callbacks received ----
TIMERID timer_id;
int fired[64];
int fired_count;

void onTimer(TIMERID*, LPARAM value) { fired[fired_count++ & 63] = (int)value; }

int startTimer(int ms, int value) { return timer_id = TimerStart(ms, onTimer, (LPARAM)value); }
int restartTimer(int ms, int value) { return TimerRestart(&timer_id, ms, onTimer, (LPARAM)value); }
int stopTimer(void) { return TimerStop(&timer_id); }

// Starts n timers and answers a block of their n ids.
TIMERID* startMany(int n, int ms) {
  TIMERID* ids = (TIMERID*)MemAlloc(2 * n);
  for (int i = 0; i < n; i++) ids[i] = TimerStart(ms, onTimer, (LPARAM)i);
  return ids;
}

// ---- heap ----
void* alloc(int size) { return MemAlloc(size); }
int release(void* block) { return MemFree(block); }
void poke(char* block, int offset, int value) { block[offset] = (char)value; }
int freeHeap(void) { return GetFreeHeap(); }
void quit(void) { DeferCall(elf_exit); }

// ---- texts: services whose arguments the trace decodes as texts ----
int textLength(const char* text) { return StrLength(text); }
TEXTID wideText(const void* source, int kind, int count) { return TextFromWide(source, kind, count); }
int freeText(TEXTID text) { return TextFree(text); }

// ---- faults: a key hook that misbehaves on the keys it is given ----
static int* volatile null_pointer = 0;
int crash_key, spin_key, nested_key;

static int readNull(BOOK*) { return *null_pointer; }

int FaultyKey(int key, int, int) {
  note();
  if (key == crash_key) return *null_pointer;
  if (key == spin_key)
    for (;;) asm volatile("");
  if (key == nested_key) return FindBookBy(readNull) != 0;
  return 0;
}

static int onProbeEvent(UI_MESSAGE*) { return 0; }
static void onIdle(TIMERID*, LPARAM) {}

// Becomes resident with a book, a key hook, an event hook and a pending timer, all of which the
// firmware must take away when the module faults.
void armFaults(int crashKey, int spinKey, int nestedKey, int event) {
  crash_key = crashKey;
  spin_key = spinKey;
  nested_key = nestedKey;
  BOOK* book = (BOOK*)MemAlloc(48);
  MemSet(book, 0, 48);
  BookCreate(book, 0, 0, "CoreProbe", -1, 0);
  SetKeyHook(FaultyKey, 1);
  SetEventHook(event, onProbeEvent, 1);
  timer_id = TimerStart(60000, onIdle, 0);
}

// ---- page events: who sent the last one, to which book ----
BOOK* page_sender;
BOOK* page_receiver;
int page_event;

static int onPageEvent(void* data, BOOK* book) {
  page_sender = *(BOOK**)data;
  page_receiver = book;
  page_event = ((int*)data)[1];
  return 1;
}

}  // extern "C"

DEFINE_PAGE(probe_page, "Probe_Page", PAGE_ENTRY(TERMINATE_EVENT, onPageEvent),
            PAGE_ENTRY(AUTHOR_INFO_EVENT, onPageEvent), PAGE_ENTRY(USER_INACTIVITY_EVENT, onPageEvent), PAGE_END(0));

// A book in a session of its own whose page takes the three page events.
extern "C" BOOK* makePageBook(const char* name) {
  BOOK* book = (BOOK*)MemAlloc(48);
  MemSet(book, 0, 48);
  BookCreate(book, 0, &probe_page, name, -1, 0);
  return book;
}

extern "C" int freeBook(BOOK* book) { return BookFree(book); }

// Nothing in the image calls the probes: main's reference to this table keeps them through the
// link's section garbage collection.
static const void* const probes[] = {
    (void*)setup,      (void*)hookKeys, (void*)hookEvent, (void*)startTimer, (void*)restartTimer,
    (void*)stopTimer,  (void*)startMany, (void*)alloc,    (void*)release,    (void*)poke,
    (void*)freeHeap,   (void*)quit,     (void*)armFaults, (void*)makePageBook,
    (void*)freeBook,   (void*)textLength, (void*)wideText, (void*)freeText};

int main() {
  asm volatile("" : : "r"(probes));
  return 0;
}

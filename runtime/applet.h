// The applet runtime: firmware records, callback forms, the service declarations generated from
// services.def, named constants from constants.def, and the runtime's own operations.
#pragma once

typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
typedef unsigned int uint32_t;
typedef signed char int8_t;
typedef short int16_t;
typedef int int32_t;
typedef __SIZE_TYPE__ size_t;

typedef char16_t WCHAR;   // 16-bit text unit
typedef int TEXTID;       // firmware text handle
typedef uint16_t TIMERID; // one-shot timer id
typedef void* LPARAM;     // a timer's user value

#define EMPTY_TEXTID 0x6FFFFFFF

struct BOOK;
struct GUI;
struct DISP_OBJ;
struct DISP_DESC;
struct UI_MESSAGE;
struct GUI_MESSAGE { uint8_t kind; };

// Callback forms
typedef int (*KEYHOOK)(int key, int second, int mode);
typedef int (*EVENTHOOK)(UI_MESSAGE* msg);
typedef void (*DEFERFN)(void);
typedef void (*TIMERFN)(TIMERID* id, LPARAM value);
typedef void (*CLOSEFN)(BOOK* book);
typedef int (*BOOKPRED)(BOOK* book);
typedef int (*PAGEHANDLER)(void* data, BOOK* book);
typedef void (*ACTIONFN)(BOOK* book, void* data);
typedef int (*LISTFN)(GUI_MESSAGE* msg);
typedef void (*DRAWFN)(DISP_OBJ* obj, int a, int b, int c);

struct BOOK_DESC { int reserved; const char* name; };
struct BOOK {              // 48 bytes
  BOOK_DESC* desc;         // word 0: descriptor, whose word 1 is the name
  CLOSEFN onClose;         // word 1: close callback
  int reserved1[4];
  GUI* gui;                // word 6 (offset 24): the book's GUI
  int reserved2[5];
};
struct LIST { uint16_t reserved; uint16_t count; void** items; };
struct SESSION { LIST* books; };
struct GUI { DISP_OBJ* disp; };

struct PAGE_MSG { int event; PAGEHANDLER handler; };
struct PAGE_DESC { const char* name; int zero; const PAGE_MSG* events; };

struct DATE { uint16_t year; uint8_t month; uint8_t day; };
struct TIME { uint8_t hour; uint8_t min; uint8_t sec; uint8_t reserved; };
struct DATETIME { DATE date; TIME time; };
struct BATTERY {           // 48 bytes
  uint8_t charging;        // 2 or 8: charging
  uint8_t reserved0[15];
  int current;             // offset 16: tenths of a milliampere
  int reserved1;
  int temperature;         // offset 24: degrees Celsius
  int reserved2;
  uint8_t capacity;        // offset 32: percent
  uint8_t reserved3[15];
};
struct FSTAT { int reserved0; int reserved1; unsigned size; int reserved2; };
struct RECT { int16_t x1, y1, x2, y2; };
struct IMG { uint16_t id; uint16_t handle; };

// Firmware services
#define OUT(type) type
#define SVC(num, ret, name, what, ...) extern "C" ret name(__VA_ARGS__);
#define SVCV(num, ret, name, what, ...) extern "C" ret name(__VA_ARGS__, ...);
#define SVCDATA(num, name, what)
#include "services.def"
#undef SVC
#undef SVCV
#undef SVCDATA
#undef OUT

// Address queries: SERVICE_ADDRESS(TimeFormat) asks the firmware where service 0x1BD lives
// (0xFFFFFFFF when the phone lacks it); for a data entry it answers the word's address.
#define SVC(num, ret, name, ...) extern "C" void* svcaddr_##name(void);
#define SVCV(num, ret, name, ...) extern "C" void* svcaddr_##name(void);
#define SVCDATA(num, name, what) extern "C" void* svcaddr_##name(void);
#include "services.def"
#undef SVC
#undef SVCV
#undef SVCDATA
#define SERVICE_ADDRESS(name) svcaddr_##name()

// Named firmware constants. USE_CONST(KEY_PLAY) at file scope gives the applet a DYN_CONST slot
// for KEY_PLAY; the loader fills in the value before main runs.
enum ConstIndex {
#define CONST(index, name, value) CI_##name = index,
#define PAGE_EVENT(index, name, code)
#include "constants.def"
#undef CONST
#undef PAGE_EVENT
};
#define CONST(index, name, value) extern "C" int dc_##name; static int& name = dc_##name;
#define PAGE_EVENT(index, name, code)
#include "constants.def"
#undef CONST
#undef PAGE_EVENT
#define CONST(index, name, value)
#define PAGE_EVENT(index, name, code) name = index,
enum PageEventIndex {
#include "constants.def"
};
#undef CONST
#undef PAGE_EVENT
#define USE_CONST(name) \
  extern "C" {                                                     \
  __attribute__((section(".dyn_const"), used)) int dc_##name = CI_##name; \
  }                                                                \
  static_assert(true)

// Page tables. DEFINE_PAGE(base_page, "MY_BasePage", PAGE_ENTRY(...), ..., PAGE_END(0)) makes the
// event table (the image's DYN_PAGE) and the page descriptor that points at it.
extern "C" PAGE_MSG DYN_PAGE[];
#define PAGE_ENTRY(event, handler) { event, handler }
#define PAGE_END(word) { word, 0 }
#define DEFINE_PAGE(var, pagename, ...)                                          \
  extern "C" {                                                                   \
  __attribute__((section(".dyn_page"), used)) PAGE_MSG page_events_##var[] = {   \
      __VA_ARGS__};                                                              \
  }                                                                              \
  PAGE_DESC var = {pagename, 0, DYN_PAGE}

// Runtime words and operations
extern "C" char ELF_BEGIN[];
extern "C" const int* const SYNC;   // address of a constant 0
extern "C" const int* const ASYNC;  // address of a constant 1
extern "C" void elf_exit(void);     // only ever run through DeferCall(elf_exit)
extern "C" void kill_data(void* block, int (*release)(void*));
extern "C" void seqkill(void* a, void* b, void* c, void (*fn)(void*, void*, void*));
extern "C" BOOK* findbook(const char* name);
extern "C" int rand(void);          // non-negative 30-bit numbers; never seeded
extern "C" void* memset(void* dst, int value, size_t n);
extern "C" void* memcpy(void* dst, const void* src, size_t n);

static inline const char* BookName(BOOK* book) { return book->desc->name; }

void* operator new(size_t size);
void* operator new[](size_t size);
void operator delete(void* p) noexcept;
void operator delete[](void* p) noexcept;
void operator delete(void* p, size_t) noexcept;
void operator delete[](void* p, size_t) noexcept;

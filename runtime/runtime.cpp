// Runtime operations shared by every applet: findbook, the runtime words, the pseudo-random
// generator and the two memory routines that the compiler may call on its own.
#include "applet.h"

static const int sync_word = 0;
static const int async_word = 1;
extern "C" const int* const SYNC = &sync_word;
extern "C" const int* const ASYNC = &async_word;

extern "C" BOOK* findbook(const char* name) {
  int sessions = SessionCount();
  for (int i = 0; i < sessions; i++) {
    LIST* list = SessionAt(i)->books;
    for (int j = 0; j < *(volatile uint16_t*)&list->count; j++) {
      BOOK* book = (BOOK*)ListElementAt(list, j);
      if (StrCompare(BookName(book), name) == 0) return book;
    }
  }
  return 0;
}

static uint32_t rand_state = 0x2545F491;

extern "C" int rand(void) {
  rand_state = rand_state * 1103515245u + 12345u;
  return (int)((rand_state >> 1) & 0x3FFFFFFF);
}

// The loops must stay loops: the compiler would otherwise turn them back into calls to themselves.
extern "C" __attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memset(
    void* dst, int value, size_t n) {
  unsigned char* d = (unsigned char*)dst;
  while (n--) *d++ = (unsigned char)value;
  return dst;
}

extern "C" __attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memcpy(
    void* dst, const void* src, size_t n) {
  unsigned char* d = (unsigned char*)dst;
  const unsigned char* s = (const unsigned char*)src;
  while (n--) *d++ = *s++;
  return dst;
}

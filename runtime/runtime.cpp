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

typedef uint32_t __attribute__((may_alias)) word_t;

// The loops must stay loops: the compiler would otherwise turn them back into calls to themselves.
// Each guest store costs the phone far more than a load or an instruction, so whole words are
// stored where both ends allow it.
extern "C" __attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memset(
    void* dst, int value, size_t n) {
  unsigned char* d = (unsigned char*)dst;
  for (; n && ((size_t)d & 3); n--) *d++ = (unsigned char)value;
  uint32_t word = (unsigned char)value * 0x01010101u;
  for (; n >= 4; n -= 4, d += 4) *(word_t*)d = word;
  while (n--) *d++ = (unsigned char)value;
  return dst;
}

extern "C" __attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memcpy(
    void* dst, const void* src, size_t n) {
  unsigned char* d = (unsigned char*)dst;
  const unsigned char* s = (const unsigned char*)src;
  if ((((size_t)d ^ (size_t)s) & 3) == 0) {
    for (; n && ((size_t)d & 3); n--) *d++ = *s++;
    for (; n >= 4; n -= 4, d += 4, s += 4) *(word_t*)d = *(const word_t*)s;
  }
  while (n--) *d++ = *s++;
  return dst;
}

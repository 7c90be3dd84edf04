// Guest side of the findbook tests: the runtime's findbook as an applet runs it, and books made
// by a module through BookCreate.
#include "applet.h"

extern "C" {

BOOK* find(const char* name) { return findbook(name); }

BOOK* makeBook(const char* name, int session) {
  BOOK* book = (BOOK*)MemAlloc(48);
  MemSet(book, 0, 48);
  BookCreate(book, 0, 0, name, session, 0);
  return book;
}

}  // extern "C"

static const void* const probes[] = {(void*)find, (void*)makeBook};

int main() {
  asm volatile("" : : "r"(probes));
  return 0;
}

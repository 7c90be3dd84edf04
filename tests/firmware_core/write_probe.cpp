// Guest side of the service-write tests: services asked to write where the caller may not.
#include "applet.h"

extern "C" {

static const WCHAR file_name[] = u"probe.bin";
static const WCHAR text[] = u"overwritten";

int readInto(void* target, int count) {
  int handle = FileOpen(GetFolderPath(22), file_name, 1, 0x180, 0);
  int got = FileRead(handle, target, count);
  FileClose(handle);
  return got;
}

void* copyInto(WCHAR* target) { return WideCopy(target, text); }
void* fillAt(void* target, int count) { return MemSet(target, 0x5A, count); }
void* alloc(int size) { return MemAlloc(size); }

}  // extern "C"

// Nothing in the image calls the probes: main's reference to this table keeps them through the
// link's section garbage collection.
static const void* const probes[] = {(void*)readInto, (void*)copyInto, (void*)fillAt, (void*)alloc};

int main() {
  asm volatile("" : : "r"(probes));
  return 0;
}

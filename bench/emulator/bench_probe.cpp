// Guest code for the emulator benchmarks: loops of service calls and of nested guest calls.
#include "applet.h"

extern "C" {

int serviceLoop(int rounds) {
  int sum = 0;
  for (int i = 0; i < rounds; i++) sum += GetFreeHeap();
  return sum;
}

int identity(int value) { return value; }

// A tight loop of plain Thumb instructions, none of them a service call.
int spin(int rounds) {
  int sum = 0;
  for (int i = 0; i < rounds; i++) sum = sum * 31 + i;
  return sum;
}

int acceptAny(BOOK*) { return 1; }

// Each FindBookBy makes the firmware call the predicate back.
int predicateLoop(BOOKPRED predicate, int rounds) {
  int found = 0;
  for (int i = 0; i < rounds; i++) found += FindBookBy(predicate) != 0;
  return found;
}

}  // extern "C"

// main's reference keeps the probes through the link's section garbage collection.
static const void* const probes[] = {(void*)serviceLoop, (void*)identity, (void*)spin,
                                     (void*)acceptAny, (void*)predicateLoop};

int main() {
  asm volatile("" : : "r"(probes));
  return 0;
}

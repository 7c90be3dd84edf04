// Guest code for the emulator benchmarks: loops of service calls, of nested guest calls, of plain
// instructions and of memory accesses.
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

// One word stored, or loaded, per round: on the stack, or in the image's own data (whose pages
// the engine also holds code records for).
static volatile int imageWords[16];

int storeLoop(int rounds, int inImage) {
  volatile int stackWords[16];
  volatile int* words = inImage ? imageWords : stackWords;
  for (int i = 0; i < rounds; i++) words[i & 15] = i;
  return words[0];
}

int loadLoop(int rounds, int inImage) {
  volatile int stackWords[16] = {};
  volatile int* words = inImage ? imageWords : stackWords;
  int sum = 0;
  for (int i = 0; i < rounds; i++) sum += words[i & 15];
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
                                     (void*)storeLoop, (void*)loadLoop, (void*)acceptAny,
                                     (void*)predicateLoop};

int main() {
  asm volatile("" : : "r"(probes));
  return 0;
}

// Guest code for the emulator tests: calls with many arguments, both instruction sets, calls
// back into the guest from a service, and the faults the CPU must catch.
#include "applet.h"

extern "C" {

int weightedSum(int a, int b, int c, int d, int e, int f) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
}

__attribute__((target("arm"))) int armTwicePlusOne(int x) { return 2 * x + 1; }

// ShowMessageBox takes six arguments: the last two reach the service on the stack.
int showBox(int a, int b, int c, int d, int e, int f) {
  return ShowMessageBox(a, b, c, d, e, (BOOK*)f) + 1;
}

int isOddBook(BOOK* book) { return (int)book & 1; }

// FindBookBy runs the predicate from inside the service: a guest call nested in a SWI.
int findAndAdd(BOOKPRED predicate) { return (int)FindBookBy(predicate) + 1000; }

int readWord(const volatile int* address) { return *address; }
void writeWord(volatile int* address, int value) { *address = value; }

// Read through a pointer the compiler cannot see, so the load stays a plain load.
static int* volatile null_pointer = 0;
int readNullPredicate(BOOK*) { return *null_pointer; }
int callThrough(int (*function)(void)) { return function() + 1; }

int recurse(int depth) {
  volatile int frame[16];
  frame[depth & 15] = depth;
  if (depth < 0) return 0;
  return recurse(depth + 1) + frame[depth & 15];
}

void spinForever(void) {
  for (;;) asm volatile("");
}

int freeHeapSum(int rounds) {
  int sum = 0;
  for (int i = 0; i < rounds; i++) sum += GetFreeHeap();
  return sum;
}

// Written in assembly (cpu_probe_asm.S).
int countDown(int n);
int thumbUndefined(void);
int armUndefined(void);
int stackAtEntry(void);
int loadAtFour(const int* address);
int breakpoint(void);
int armConditionalLoop(int n);
int armAnswer(void);
void storeWords(int* address, int word, int* stmAddress);
int armCoprocessor(void);
int thumbLikeCoprocessor(void);
int armLiteralSum(const int* address);

}  // extern "C"

// Nothing in the image calls the probes: main's reference to this table keeps them through the
// link's section garbage collection.
static const void* const probes[] = {
    (void*)weightedSum, (void*)armTwicePlusOne, (void*)showBox,      (void*)isOddBook,
    (void*)findAndAdd,  (void*)readWord,        (void*)writeWord,    (void*)readNullPredicate,
    (void*)callThrough, (void*)recurse,         (void*)spinForever,  (void*)freeHeapSum,
    (void*)countDown,   (void*)thumbUndefined,  (void*)armUndefined, (void*)stackAtEntry,
    (void*)loadAtFour,  (void*)breakpoint,      (void*)armConditionalLoop, (void*)armAnswer,
    (void*)storeWords,  (void*)armCoprocessor,  (void*)thumbLikeCoprocessor, (void*)armLiteralSum};

int main() {
  asm volatile("" : : "r"(probes));
  return 0;
}

// A probe applet whose faults make hard crash reports: a jump out of its own code, a fault deep in
// a recursion (plain, mutual, or without end), a load from a bad address, one with a garbage stack
// pointer, one called from another module, a bad service call through the firmware's stub, one in
// a function with a hostile name. Key 1 jumps wild from its key hook, key 2 faults at the
// bottom of a recursion, any other key loads through a bad pointer.
#include "applet.h"

extern "C" {

int* volatile bad = (int*)0x44;
volatile int after;

// A call through a pointer to address (not a tail call: the caller's frame stays).
__attribute__((noinline)) void jumpTo(unsigned address) {
  void (*volatile wild)(void) = (void (*)(void))address;
  wild();
  after = after + 1;
}

// Faults when depth reaches 0; each level keeps a frame of its own.
__attribute__((noinline)) int descend(int depth) {
  volatile int kept = depth;
  if (depth <= 0) return *bad;
  return descend(depth - 1) + kept;
}

__attribute__((noinline)) int odd(int depth);
__attribute__((noinline)) int even(int depth) {
  volatile int kept = depth;
  if (depth <= 0) return *bad;
  return odd(depth - 1) + kept;
}
__attribute__((noinline)) int odd(int depth) {
  volatile int kept = depth;
  return even(depth - 1) + kept;
}

__attribute__((noinline)) int loadBad(void) { return *bad + 1; }

// A bad load made with sp set to the argument.
__attribute__((naked)) void loadWithStack(unsigned) {
  asm("mov sp, r0\n"
      "movs r1, #0x44\n"
      "ldr r0, [r1]\n");
}

// A bad MemFree through the firmware's own stub, as SERVICE_ADDRESS answers it.
__attribute__((noinline)) int freeThroughRom(void) {
  int (*memFree)(void*) = (int (*)(void*))SERVICE_ADDRESS(MemFree);
  return memFree((void*)0x44) + after;
}

// A bad load in a function whose name holds a terminal's escape sequences and a space, as a
// hostile image may name its code.
__attribute__((noinline, section(".text.escapes"))) int escapes(void) __asm__("\"escapes\x1b]0;title\x07\x1b[2J fake\"");
int escapes(void) { return *bad; }

// Calls a function of another module (not as a tail call).
__attribute__((noinline)) int callOther(int (*function)(void)) { return function() + after; }

int NewKey(int key, int, int) {
  if (key == 11) jumpTo(0x100);
  else if (key == 12) after = descend(37);
  else after = loadBad();
  return 0;
}

}  // extern "C"

// The test calls the others directly: main's reference to them keeps them through the link's
// section garbage collection.
static const void* const probes[] = {(void*)even, (void*)loadWithStack, (void*)callOther,
                                     (void*)freeThroughRom, (void*)escapes};

int main() {
  asm volatile("" : : "r"(probes));
  SetKeyHook(NewKey, 1);
  return 0;
}

// A probe applet with bugs to find: key 6 makes it loop for ever, any other key store through
// a null pointer.
#include "applet.h"

int* volatile target;  // never set
volatile int presses;

extern "C" __attribute__((noinline)) void remember(int key) {
  presses = presses + 1;
  *target = key;
}

extern "C" int NewKey(int key, int, int) {
  if (key == 16)
    for (;;) presses = presses + 1;
  remember(key);
  return 0;
}

int main() {
  SetKeyHook(NewKey, 1);
  return 0;
}

// A probe applet with a bug to find: every key makes it store through a null pointer.
#include "applet.h"

int* volatile target;  // never set
int presses;

extern "C" __attribute__((noinline)) void remember(int key) {
  presses++;
  *target = key;
}

extern "C" int NewKey(int key, int, int) {
  remember(key);
  return 0;
}

int main() {
  SetKeyHook(NewKey, 1);
  return 0;
}

// A probe applet whose key hook has a service write its memory for it: MemSet fills `stamp`
// with the key code, byte by byte.
#include "applet.h"

int stamp[2];

extern "C" int NewKey(int key, int, int) {
  MemSet(stamp, key, sizeof stamp);
  return 0;
}

int main() {
  SetKeyHook(NewKey, 1);
  return 0;
}

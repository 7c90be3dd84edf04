// A probe applet whose key hook has a service write its memory for it: MemSet fills `stamp`
// with the key code, byte by byte, called through the image's own stub for key 5 and through
// the firmware's stub (its address asked for) for any other key.
#include "applet.h"

int stamp[2];

extern "C" __attribute__((noinline)) void stampOwn(int key) { MemSet(stamp, key, sizeof stamp); }

extern "C" __attribute__((noinline)) void stampThroughFirmware(int key) {
  auto fill = reinterpret_cast<void* (*)(void*, int, int)>(SERVICE_ADDRESS(MemSet));
  fill(stamp, key, sizeof stamp);
}

extern "C" int NewKey(int key, int, int) {
  if (key == 15) stampOwn(key);  // the 5 key
  else stampThroughFirmware(key);
  return 0;
}

int main() {
  SetKeyHook(NewKey, 1);
  return 0;
}

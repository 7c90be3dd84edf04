// A probe applet whose pointer goes bad: a digit key counts into the tally the pointer names;
// key 0 renames the tally with a name too long for it, which runs over the pointer, so the next
// count stores through garbage.
#include "applet.h"

struct Tally {
  char name[8];
  int* count;
};

int counts[2];
Tally tally = {"keys", &counts[0]};
volatile int nameLength = 12;  // four letters too many

extern "C" __attribute__((noinline)) void rename(int key) {
  char* name = tally.name;
  for (int i = 0; i < nameLength; i++) name[i] = char('a' + key);
}

extern "C" __attribute__((noinline)) void count() { *tally.count = *tally.count + 1; }

extern "C" int NewKey(int key, int, int) {
  if (key == 10) rename(key);
  else count();
  return 0;
}

int main() {
  SetKeyHook(NewKey, 1);
  return 0;
}

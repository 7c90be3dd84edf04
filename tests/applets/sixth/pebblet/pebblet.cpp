// Pebblet: one box at its start, then it unloads itself.
#include "applet.h"

static const WCHAR dropped[] = u"Pebblet\ndropped a pebble";

int main() {
  ShowMessageBox(EMPTY_TEXTID, TextFromWide(dropped, 0, 0xFFFF), 0, 1, 2000, 0);
  DeferCall(elf_exit);
  return 0;
}

// Greetlet: an applet as small as one can be, a greeting in a box and then it unloads itself.
// It shows that an applet added with one add_applet line reaches serve's list and the page.
#include "applet.h"

static const WCHAR greeting[] = u"Greetlet\nsays hello";

int main() {
  ShowMessageBox(EMPTY_TEXTID, TextFromWide(greeting, 0, 0xFFFF), 0, 1, 3000, 0);
  DeferCall(elf_exit);
  return 0;
}

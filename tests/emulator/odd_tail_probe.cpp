// An applet whose data ends off a word boundary (a zero-initialised byte last) and that names no
// constant: its tables must still be laid out as the loader reads them.
#include "applet.h"

DEFINE_PAGE(tail_page, "TAIL_Page", PAGE_END(0));
char odd_tail;

int main() { return odd_tail + (tail_page.events != 0); }

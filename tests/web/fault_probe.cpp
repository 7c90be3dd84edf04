// A module that faults as it starts: main reads through a null pointer.
#include "applet.h"

static int* volatile nowhere = 0;

extern "C" int main() { return *nowhere; }

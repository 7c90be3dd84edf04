// A fixture: a pure logic header that reaches up into the GUI, closing a cycle.
#pragma once
#include "firmware/gui/menu.h"

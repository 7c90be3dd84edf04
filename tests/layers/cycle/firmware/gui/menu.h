// A fixture: the GUI using the logic below it, as it may.
#pragma once
#include "firmware/logic/format.h"

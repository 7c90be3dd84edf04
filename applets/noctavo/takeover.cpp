// Taking over the standby screensaver: the renderer goes into its display object at activation and
// a one-second timer repaints it until the phone returns to standby. After that the refresh stays
// gated until volume up, volume down or play is pressed while the screensaver shows.
#include "noctavo.h"

USE_CONST(KEY_VOL_UP);
USE_CONST(KEY_VOL_DOWN);
USE_CONST(KEY_PLAY);

#define REFRESH_MS 1000

TIMERID s_timer;
uint8_t locked;
GUI* g;
RECT* NVrect;  // never set: every repaint covers the whole object

static void InstallRenderer() { SetDrawMethod(GetDisplayDescriptor(g->disp), DrawScreenSaver); }

// At most one refresh timer is ever pending.
static void StartRefresh() {
  TimerStop(&s_timer);
  s_timer = TimerStart(REFRESH_MS, Redraw, 0);
}

extern "C" int onNoctavoActivate(UI_MESSAGE*) {
  if (AtTop() && topbook->gui) {
    g = topbook->gui;
    InstallRenderer();
    InvalidateGui(g, NVrect);
    StartRefresh();
  }
  memcpy(rcolors, colors, sizeof rcolors);
  if (random == 1) RandomColors();
  get_ini_key();
  if (gps) CheckCellName();
  return 0;
}

extern "C" void Redraw(TIMERID*, LPARAM value) {
  if (!AtTop() || locked || !g || topbook->gui != g) {
    TimerStop(&s_timer);
    return;
  }
  InvalidateGui(g, 0);
  InstallRenderer();
  InvalidateDisplay(g->disp, NVrect);
  TimerRestart(&s_timer, REFRESH_MS, Redraw, value);
}

extern "C" int RTS(UI_MESSAGE*) {
  TimerStop(&s_timer);
  locked = 1;
  return 0;
}

extern "C" int NewKey(int key, int, int) {
  if (key != KEY_VOL_UP && key != KEY_VOL_DOWN && key != KEY_PLAY) return 0;
  if (!AtTop()) return 0;
  if (random == 2) RandomColors();
  locked = 0;
  StartRefresh();
  return 0;
}

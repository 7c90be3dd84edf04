// Lumora's four effects: torch blink, vibra pulse, display blink and smooth torch. Each runs on a
// one-shot timer that its callback re-arms; the menu toggles switch them on and off.
#include "lumora.h"

extern "C" {
TIMERID timer = 0, timerVibra = 0, timerDis = 0, timerPlavi = 0;
int lamp = 0;   // torch state of the blink
int disp = 0;   // display-blink phase: 0 sets level 0 next, 1 sets level 30
int pl = 0;     // smooth-torch ramp step
int level = 0;  // torch-blink period in ms
int vi = 0;     // vibra pulse strength
int plv = 1;    // 1 while the menu's torch blink is off
int flag = 0, flag1 = 0, flag2 = 0, flag3 = 0;  // menu toggles: torch, vibra, display, smooth
}

constexpr int kVibraPeriodMs = 100;
constexpr int kDisplayPeriodMs = 700;
constexpr int kSmoothPeriodMs = 150;
constexpr int kRampSteps = 16;
constexpr int kFullBacklight = 100;

// Stops a timer still pending in the slot, so each slot holds at most one, then starts the effect.
static void StartEffect(TIMERID* slot, int first_step_ms, TIMERFN step) {
  TimerStop(slot);
  *slot = (TIMERID)TimerStart(first_step_ms, step, 0);
}

// Torch level of a ramp step: up in tens from 0 to 80, then down again to 10.
static int RampLevel(int step) { return step <= 8 ? 10 * step : 10 * (kRampSteps - step); }

extern "C" void onTimer(TIMERID*, LPARAM) {
  TimerRestart(&timer, level, onTimer, 0);
  lamp ^= 1;
  SetTorchLevel(lamp);
}

extern "C" void onTimerVibra(TIMERID*, LPARAM) {
  TimerRestart(&timerVibra, kVibraPeriodMs, onTimerVibra, 0);
  Vibrate(vi, 80, 0);
}

extern "C" void onTimerDis(TIMERID*, LPARAM) {
  if (disp == 0) {
    Backlight(0, 0);
    disp = 1;
  } else if (disp == 1) {
    Backlight(0, 30);
    disp = 0;
  }
  TimerRestart(&timerDis, kDisplayPeriodMs, onTimerDis, 0);
}

extern "C" void onTimerPlavi(TIMERID*, LPARAM) {
  if (pl >= 0 && pl < kRampSteps) {
    SetTorchLevel(RampLevel(pl));
    pl = (pl + 1) % kRampSteps;
  }
  TimerRestart(&timerPlavi, kSmoothPeriodMs, onTimerPlavi, 0);
}

// Each toggle starts its effect when `state` is 0 and stops it otherwise, recording the new state;
// the menu and the keys pass flags of their own.
void ToggleTorchBlink(int& state) {
  if (state == 0) {
    StartEffect(&timer, 100, onTimer);
    level = 50;
    state = 1;
  } else {
    state = 0;
    TimerStop(&timer);
    SetTorchLevel(0);
  }
}

void ToggleVibraPulse(int& state) {
  if (state == 0) {
    StartEffect(&timerVibra, 50, onTimerVibra);
    state = 1;
  } else {
    state = 0;
    SetVibration(0);
    TimerStop(&timerVibra);
  }
}

// Stops the display blink; one that ran gives the backlight its full level back, so the screen
// is never left dim.
void StopDisplayBlink(bool ran) {
  TimerStop(&timerDis);
  if (ran) Backlight(0, kFullBacklight);
}

void ToggleDisplayBlink(int& state) {
  if (state == 0) {
    StartEffect(&timerDis, kDisplayPeriodMs, onTimerDis);
    disp = 0;
    state = 1;
  } else {
    state = 0;
    StopDisplayBlink(true);
  }
}

void ToggleSmoothTorch(int& state) {
  if (state == 0) {
    StartEffect(&timerPlavi, 100, onTimerPlavi);
    state = 1;
  } else {
    state = 0;
    TimerStop(&timerPlavi);
    SetTorchLevel(0);
  }
}

// The menu's torch blink also holds the smooth torch off while it runs.
extern "C" void blink() {
  plv = flag == 0 ? 0 : 1;
  ToggleTorchBlink(flag);
}

extern "C" void vibring() { ToggleVibraPulse(flag1); }

extern "C" void displing() { ToggleDisplayBlink(flag2); }

extern "C" void plaving() {
  if (plv != 1) return;
  ToggleSmoothTorch(flag3);
}

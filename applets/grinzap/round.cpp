// Grinzap's round: the key hook, the twenty-step script of one-shot timers, scoring and the
// round's end. Every message is a self-closing box over whatever the phone shows.
#include "grinzap.h"

USE_CONST(KBD_SHORT_PRESS);

// The step script: step number and the cell the smiley moves to. Step 20 hands over to step 1.
#define STEP_SCRIPT(STEP)                                                                      \
  STEP(1, 1) STEP(2, 2) STEP(3, 4) STEP(4, 6) STEP(5, 2) STEP(6, 3) STEP(7, 4) STEP(8, 2)      \
  STEP(9, 5) STEP(10, 3) STEP(11, 6) STEP(12, 4) STEP(13, 2) STEP(14, 5) STEP(15, 6)           \
  STEP(16, 2) STEP(17, 3) STEP(18, 5) STEP(19, 3) STEP(20, 6)

#define DECLARE_STEP(n, cell) \
  extern TIMERID tim##n;      \
  void onTimer##n(TIMERID*, LPARAM);
extern "C" {
STEP_SCRIPT(DECLARE_STEP)
void onVTimer(TIMERID*, LPARAM);
void onMTimer(TIMERID*, LPARAM);
int NewKey(int key, int second, int mode);
int GetTime(void);
int Rresult(void);
int KillGameTimer(void);
}

#define DEFINE_STEP_TIMER(n, cell) TIMERID tim##n = 0;
extern "C" {
STEP_SCRIPT(DEFINE_STEP_TIMER)
TIMERID mtim = 0;
TIMERID vtim = 0;
int trVAR = 0;
int timr = 1000;
int time = 0;
int timeover = 0;
uint16_t scr = 0;
uint16_t hscr = 0;
WCHAR str[193] = {};
}

struct Step {
  TIMERID* timer;
  TIMERFN callback;
  int cell;
};
#define STEP_ENTRY(n, cell) {&tim##n, onTimer##n, cell},
static const Step steps[] = {STEP_SCRIPT(STEP_ENTRY)};
constexpr int kStepCount = sizeof(steps) / sizeof(steps[0]);

static int* const kill_keys[kCellCount] = {&k1, &k2, &k3, &k4, &k5, &k6};

constexpr int kRoundSeconds = 60;
constexpr int kRoundMs = 60000;
constexpr int kHitVibrationMs = 200;
constexpr int kStepBoxMs = 1000;
constexpr int kStartBoxMs = 120000;
// FormatWideString's capacity leaves room for the terminator it always writes.
constexpr int kStrCapacity = sizeof(str) / sizeof(str[0]) - 1;

// Texts are CP1251 byte values, one per unit.
static const WCHAR start_text[] = u"Grinzap 1.0\n Íàæìèòå ÎÊ è êëàâèøó ñòàðò";
static const WCHAR step_text[] = u"ÎÑÒÀËÎÑÜ: %02d ñåê.\nÑ×ÅÒ:   %02d";
static const WCHAR result_text[] = u"Ðàóíä çàêîí÷åí.\nÐåçóëüòàò:  %02d";
static const WCHAR about_text[] = u"Grinzap 1.0 beta\nSmiley reaction game, by the Grinzap team";

static void ShowBox(const WCHAR* text, int icon, int timeout) {
  ShowMessageBox(EMPTY_TEXTID, TextFromWide(text, 0, 0xFFFF), icon, 1, timeout, 0);
}

// 1 from a hit until its vibration timer fires: the hit's pulses are still running then.
static int hit_vibrating = 0;

// Stops the hit-vibration timer; a hit's pulses still running are switched off with it, so a
// round's teardown never leaves the vibrator on.
static void StopHitVibration() {
  TimerStop(&vtim);
  if (hit_vibrating) {
    SetVibration(0);
    hit_vibrating = 0;
  }
}

// Stops every timer of the game: the steps, the hit vibration and the round.
static void StopAllTimers() {
  KillGameTimer();
  StopHitVibration();
  TimerStop(&mtim);
}

static void RunStep(int index) {
  const Step& step = steps[index];
  trVAR = step.cell;
  GetTime();
  FormatWideString(str, kStrCapacity, step_text, timeover, (int)hscr);
  ShowBox(str, dyn_image[step.cell].id, kStepBoxMs);
  if (index + 1 < kStepCount) {
    const Step& next = steps[index + 1];
    *next.timer = TimerStart(timr, next.callback, 0);
  } else {
    TimerRestart(steps[0].timer, timr, steps[0].callback, 0);
  }
}

#define DEFINE_STEP_CALLBACK(n, cell) \
  void onTimer##n(TIMERID*, LPARAM) { RunStep(n - 1); }
extern "C" {
STEP_SCRIPT(DEFINE_STEP_CALLBACK)
}

extern "C" int GetTime() {
  time = time - 1;
  timeover = time;
  return 0;
}

extern "C" int Rresult() {
  scr = (uint16_t)(scr + 1);
  hscr = scr;
  TimerStop(&vtim);
  vtim = TimerStart(kHitVibrationMs, onVTimer, 0);
  Vibrate(50, 50, 50);
  hit_vibrating = 1;
  return 0;
}

extern "C" int KillGameTimer() {
  for (const Step& step : steps) TimerStop(step.timer);
  return 1;
}

extern "C" void onVTimer(TIMERID*, LPARAM) {
  SetVibration(50);
  hit_vibrating = 0;
}

extern "C" void onMTimer(TIMERID*, LPARAM) {
  KillGameTimer();
  StopHitVibration();
  WrtHighscr();
  FormatWideString(str, kStrCapacity, result_text, (int)hscr);
  ShowBox(str, 0, kRoundMs);
  TimerStop(&mtim);
}

// Records the score, silences the game and schedules the unload. The blocks kept for the
// applet's life go with it.
static void Exit() {
  WrtHighscr();
  StopAllTimers();
  SetKeyHook(NewKey, 0);
  MemFree(name);
  name = 0;
  MemFree(path);
  path = 0;
  DeferCall(elf_exit);
}

// Score back to 0 and no current cell: no key scores until a step shows the smiley again.
static void ResetScore() {
  hscr = 0;
  scr = 0;
  trVAR = 0;
}

static void ShowHelp() {
  ResetScore();
  StopAllTimers();
  ShowBox(about_text, 0, kRoundMs);
}

static void StartRound() {
  ResetScore();
  time = kRoundSeconds;
  StopAllTimers();
  tim1 = TimerStart(timr, onTimer1, 0);
  mtim = TimerStart(kRoundMs, onMTimer, 0);
}

// Each role is tested on its own, so a code bound to several roles triggers each of them; EXIT
// ends the dispatch, since nothing may be armed once the unload is scheduled.
extern "C" int NewKey(int key, int, int mode) {
  if (mode != KBD_SHORT_PRESS) return 0;
  if (key == ke) {
    Exit();
    return 0;
  }
  if (key == ka) ShowHelp();
  if (key == ks) StartRound();
  for (int cell = 1; cell <= kCellCount; cell++)
    if (key == *kill_keys[cell - 1] && trVAR == cell) Rresult();
  return 0;
}

int main() {
  GetIni();
  SetKeyHook(NewKey, 1);
  FormatWideString(str, kStrCapacity, start_text);
  ShowBox(str, 0, kStartBoxMs);
  return 0;
}

// Lumora, the player lighting: effects, keys and menu share these globals and functions.
#pragma once
#include "applet.h"

// The menu book: the firmware's book record followed by the menu's list GUI and its entries.
struct MyBOOK {
  BOOK book;
  GUI* gui;
  LIST* entries;
};
static_assert(sizeof(MyBOOK) == 56, "the menu book record is 56 bytes");

extern "C" {
// Effects
extern TIMERID timer, timerVibra, timerDis, timerPlavi;
extern int lamp, disp, pl, level, vi, plv;
extern int flag, flag1, flag2, flag3;
void onTimer(TIMERID*, LPARAM);
void onTimerVibra(TIMERID*, LPARAM);
void onTimerDis(TIMERID*, LPARAM);
void onTimerPlavi(TIMERID*, LPARAM);
void blink(void);
void vibring(void);
void displing(void);
void plaving(void);

// Keys
extern int nomenu, flag8, flag4, flag5, flag6, flag7;
int NewKey(int key, int second, int mode);
void menu(BOOK* book, void* data);

// Menu
extern MyBOOK* bman_book;
extern int UserInactivityEventEnabled;
int CreateBookList(void);
void CloseMyBook(BOOK* book, void* data);
int Lumora_ME(BOOK* book);
}

// Effect toggles: start the effect when `state` is 0, else stop it; `state` records which.
void ToggleTorchBlink(int& state);
void ToggleVibraPulse(int& state);
void ToggleDisplayBlink(int& state);
void ToggleSmoothTorch(int& state);
// Stops the display blink; when it ran (`ran`), the backlight goes back to full.
void StopDisplayBlink(bool ran);

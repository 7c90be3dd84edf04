// Grinzap, the smiley game: state and functions shared by the round, the settings and the scores.
#pragma once
#include "applet.h"

// Longest player name kept, so that "NAME - 65535" and its terminator fit the record buffer.
constexpr int kRecordBufferBytes = 193;
constexpr int kMaxNameBytes = kRecordBufferBytes - 1 - 3 - 5;
constexpr int kCellCount = 6;

extern "C" {
extern int trVAR;          // current cell, 1 to 6 (0 before a round's first step)
extern int timr;           // step period in ms
extern int time;           // seconds left
extern int timeover;       // seconds left as shown
extern uint16_t scr;       // running score
extern uint16_t hscr;      // score as shown and recorded
extern int k1, k2, k3, k4, k5, k6;  // kill keys of cells 1 to 6
extern int ks, ke, ka;     // START, EXIT and HELP keys
extern IMG dyn_image[kCellCount + 1];
extern char* name;         // player name, or null when the settings give none
extern WCHAR* path;        // the game's folder, kept for the registered pictures

int GetIni(void);
int h2i(const char* text);
uint16_t RegisterImage(IMG* img, const WCHAR* folder, const WCHAR* file);
int WrtHighscr(void);
}

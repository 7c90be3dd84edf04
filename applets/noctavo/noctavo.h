// Noctavo, the sleep screen: the state and the routines that its parts share.
#pragma once
#include "applet.h"

#define ITEMS 20           // numbered settings per kind (fonts, colours, windows, icons)
#define ICON_SEPARATOR 0x78000020

extern "C" {

// Settings (settings.cpp)
extern uint32_t missed_icons[ITEMS];
extern int fonts[ITEMS];
extern uint32_t colors[ITEMS];
extern int windows[ITEMS];
extern int time_j, date_j, day_j, icon_j, msg_j;
extern int DOW_MODE;
extern WCHAR custom_msg[128];
extern uint8_t heap_fmt, seconds, ampm, showCur;
extern int random;
extern int MusicData;
extern WCHAR winUCodeFile[50];

int get_ini_key(void);
int h2i(char* text);
int gfont(char* value);
void location2unicode(WCHAR* dest, char* src, int max, int flag);

// Cell name (cellname.cpp)
extern int cellData;
extern uint8_t gps;
extern WCHAR currentCell[10], lastCell[10];
extern WCHAR cellName[193];

int GetGPSini(void);
void CheckCell(void);
void CheckCellName(void);

// Phone probes, player lookups and colours (probes.cpp)
extern int DISPLAY_WIDTH, DISPLAY_HEIGHT;
extern int hook_ev;
extern uint8_t addlock, addmute, LANG;
extern BOOK* topbook;
extern uint32_t rcolors[ITEMS];

void ProbePhone(void);
// True when count bytes at address lie wholly in the phone's data areas, the one firmware memory
// an applet reads directly (the current-cell record, the playing track's path). The firmware
// offers no test of whether memory can be read, so an address from a settings file that points
// anywhere else is taken as no address at all.
int InPhoneData(int address, int count);
int AtTop(void);
BOOK* FMRadioBook(void);
BOOK* AudioBook(void);
void RandomColors(void);

// Screensaver takeover (takeover.cpp)
extern TIMERID s_timer;
extern uint8_t locked;
extern GUI* g;

int onNoctavoActivate(UI_MESSAGE* msg);
int RTS(UI_MESSAGE* msg);
void Redraw(TIMERID* id, LPARAM value);
int NewKey(int key, int second, int mode);

// Renderer and day names (renderer.cpp, daynames.cpp)
extern int ScrollInd;

void DrawScreenSaver(DISP_OBJ* obj, int a, int b, int c);
TEXTID GetDay(DATE* date);
}

// Files in folder 22 (folderfile.cpp) and settings numbers (settings.cpp)

// Opens a folder-22 file for reading and tells its size; a negative handle when it is missing or
// cannot be opened.
int OpenFolderFile(const WCHAR* name, unsigned* size);
// The whole file as a zero-ended 8-bit text in a MemAlloc'd block, or null.
char* ReadFolderText(const WCHAR* name);
// The number under key in a settings text (see h2i), or fallback when the key is absent.
int ReadNumber(const char* text, const char* key, int fallback);

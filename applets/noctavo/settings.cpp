// The settings file Noctavo.ini: the settings globals, the number parser, the font index table and
// the 8-bit to 16-bit text conversion through the optional code table.
#include "noctavo.h"

uint32_t missed_icons[ITEMS];
int fonts[ITEMS];
uint32_t colors[ITEMS];
int windows[ITEMS];
int time_j = 2, date_j = 2, day_j = 0, icon_j = 2, msg_j = 2;
int DOW_MODE;
WCHAR custom_msg[128];
uint8_t heap_fmt = 1, seconds, ampm, showCur = 1;
int random;
int MusicData;
WCHAR winUCodeFile[50];

#define FONT_INDEXES 0x27
#define FONT_HIDDEN 0xFF
#define DEFAULT_COLOR 0xFF808080
#define FIRMWARE_COLOR 1
#define CUSTOM_MSG_MAX 20

// The font index table. Its entries are named-constant slots of the image, so the loader puts each
// font's firmware code in place of its index.
extern "C" {
__attribute__((section(".dyn_const"), used)) int font_table[FONT_INDEXES] = {
    CI_FONT_D_7R,   CI_FONT_E_14R,  CI_FONT_E_14B,  CI_FONT_E_14I,   CI_FONT_E_14BI,
    CI_FONT_E_16R,  CI_FONT_E_16B,  CI_FONT_E_16I,  CI_FONT_E_16BI,  CI_FONT_E_20R,
    CI_FONT_E_20B,  CI_FONT_E_20I,  CI_FONT_E_20BI, CI_FONT_D_24B,   CI_FONT_D_29B,
    CI_FONT_E_8R,   CI_FONT_E_18R,  CI_FONT_E_18B,  CI_FONT_E_18I,   CI_FONT_E_18BI,
    CI_FONT_E_22R,  CI_FONT_E_22B,  CI_FONT_E_22I,  CI_FONT_E_22BI,  CI_FONT_E_24R,
    CI_FONT_E_24B,  CI_FONT_E_25R,  CI_FONT_E_25B,  CI_FONT_E_25I,   CI_FONT_E_25BI,
    CI_FONT_E_30R,  CI_FONT_E_36R,  CI_FONT_E_40R,  CI_FONT_E_60R,   CI_FONT_E_75R,
    CI_FONT_E_100R, CI_FONT_ICON_16BIT_V2, CI_FONT_ICON_2BIT_V2_2NDLCD, CI_FONT_D_18B,
};
}
#define DEFAULT_FONT font_table[9]  // FONT_E_20R

extern "C" int h2i(char* text) {
  while (*text && *text != 'x') text++;
  if (!*text) return 0;
  uint32_t value = 0;
  for (text++;; text++) {
    char c = *text;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else break;  // the ';', the end of the value, or a stray character
    value = value << 4 | digit;
  }
  return (int)value;
}

static int FontFromIndex(unsigned index) {
  if (index < FONT_INDEXES) return font_table[index];
  return index == FONT_HIDDEN ? FONT_HIDDEN : DEFAULT_FONT;
}

// Kept out of line: the settings tests call it by its symbol.
extern "C" __attribute__((noinline)) int gfont(char* value) { return FontFromIndex(h2i(value)); }

// The number in a value that IniGetValue returned, which it then releases; fallback for null.
static int NumberOf(char* value, int fallback) {
  if (!value) return fallback;
  int number = h2i(value);
  MemFree(value);
  return number;
}

int ReadNumber(const char* text, const char* key, int fallback) {
  return NumberOf(IniGetValue(text, key, 0), fallback);
}

// The value of a numbered key such as [FONT07] (MemAlloc'd), or null.
static char* ItemValue(const char* text, const char* format, int nn) {
  char key[16];  // the longest key, [FONTCODE19], takes 13 bytes
  FormatString(key, format, nn);
  return IniGetValue(text, key, 0);
}

static int ReadItem(const char* text, const char* format, int nn, int fallback) {
  return NumberOf(ItemValue(text, format, nn), fallback);
}

static uint8_t ReadFlag(const char* text, const char* key, uint8_t flag) {
  return ReadNumber(text, key, flag) != 0;
}

// The code table named by winUCodeFile in a MemAlloc'd block, or null when there is no usable one.
static uint8_t* LoadCodeTable() {
  if (!winUCodeFile[0]) return 0;
  unsigned size;
  int file = OpenFolderFile(winUCodeFile, &size);
  if (file < 0) return 0;
  uint8_t* table = size == 512 ? (uint8_t*)MemAlloc(512) : 0;
  if (table && FileRead(file, table, 512) != 512) {
    MemFree(table);
    table = 0;
  }
  FileClose(file);
  return table;
}

extern "C" void location2unicode(WCHAR* dest, char* src, int max, int) {
  uint8_t* table = LoadCodeTable();
  int n = 0;
  for (; n < max && src[n]; n++) {
    uint8_t b = (uint8_t)src[n];
    if (b == '~') b = 0x0A;
    dest[n] = table ? (WCHAR)(table[2 * b] << 8 | table[2 * b + 1]) : (WCHAR)b;
  }
  dest[n] = 0;
  if (table) MemFree(table);
}

static void ReadCustomMessage(const char* text) {
  char* value = IniGetValue(text, "[CUSTOM_MSG]", 0);
  if (!value) return;
  if (StrLength(value) <= CUSTOM_MSG_MAX) location2unicode(custom_msg, value, CUSTOM_MSG_MAX, 0);
  else CharToWide(custom_msg, "Velmora");
  MemFree(value);
}

extern "C" int get_ini_key(void) {
  char* text = ReadFolderText(u"Noctavo.ini");
  if (!text) return -1;
  for (int nn = 0; nn < ITEMS; nn++)
    missed_icons[nn] = 0x78000000 | ReadItem(text, "[ICON%.02d]", nn, 0xFFFF);
  for (int nn = 0; nn < ITEMS; nn++) {
    char* index = ItemValue(text, "[FONT%.02d]", nn);
    int font = index ? gfont(index) : DEFAULT_FONT;
    if (index) MemFree(index);
    if (font == 0) font = DEFAULT_FONT;
    if (font == FONT_HIDDEN) font = 0;
    font = ReadItem(text, "[FONTCODE%.02d]", nn, font);
    fonts[nn] = font == FONT_HIDDEN ? 0 : font;
  }
  for (int nn = 0; nn < ITEMS; nn++) {
    uint32_t color = ReadItem(text, "[COLOR%.02d]", nn, DEFAULT_COLOR);
    colors[nn] = color == FIRMWARE_COLOR ? (uint32_t)GetFirmwareColor(0, 0) : color;
  }
  for (int nn = 0; nn < ITEMS; nn++) windows[nn] = ReadItem(text, "[WIN%.02d.TOP]", nn, windows[nn]);
  day_j = ReadNumber(text, "[DAY_JUSTIFY]", day_j);
  date_j = ReadNumber(text, "[DATE_JUSTIFY]", date_j);
  time_j = ReadNumber(text, "[TIME_JUSTIFY]", time_j);
  icon_j = ReadNumber(text, "[ICON_JUSTIFY]", icon_j);
  msg_j = ReadNumber(text, "[MSG_JUSTIFY]", msg_j);
  DOW_MODE = ReadNumber(text, "[DOW_MODE]", DOW_MODE);
  ReadCustomMessage(text);
  heap_fmt = ReadFlag(text, "[HEAP_FMT]", heap_fmt);
  seconds = ReadFlag(text, "[SECONDS]", seconds);
  ampm = ReadFlag(text, "[AM_PM]", ampm);
  random = ReadNumber(text, "[RANDOM]", random);
  showCur = ReadFlag(text, "[SHOW_CURRENT]", showCur);
  MusicData = ReadNumber(text, "[TRACK_ADDRESS]", MusicData);
  MemFree(text);
  return 0;
}

// The sleep screen's draw method: each call paints the whole screen afresh from the settings, the
// colours in use and the phone's state.
#include "noctavo.h"

int ScrollInd;

#define BOX_HEIGHT 192
#define TRACK_BOX_HEIGHT 16
#define TEXT_TAG 20
#define ICON_TAG 40
#define MAX_ICONS 40  // every indicator with its separator
#define TIME_CAPACITY 11
#define BATTERY_CAPACITY 50
#define LINE_CAPACITY 128
#define STATION_MAX 16
#define RADIO_FREQUENCY 42  // offsets in the FM radio book's record
#define RADIO_PRESETS 66
#define PRESETS 20
#define PRESET_SIZE 38
#define TRACK_SCAN 128
#define TRACK_NAME_MAX 127
#define SCROLL_STEP 4

static void DrawLine(TEXTID text, int justify, int top, int tag, uint32_t color) {
  DrawText(text, justify, 1, top, DISPLAY_WIDTH, top + BOX_HEIGHT, tag, 5, color, color);
}

// One text item: drawn in its window when its font is not 0; the text is released either way.
static void DrawItem(TEXTID text, int font, int justify, int top, uint32_t color) {
  SetFont(font);
  if (font) DrawLine(text, justify, top, TEXT_TAG, color);
  TextFree(text);
}

static bool Charging(const BATTERY* battery) {
  return battery->charging == 2 || battery->charging == 8;
}

static TEXTID TimeText(TIME* time, int format) {
  if (!seconds) return TimeToText(time, format, 0);
  WCHAR text[TIME_CAPACITY + 1];
  int hour = time->hour;
  if (!ampm)
    FormatWideString(text, TIME_CAPACITY, u"%02d:%02d:%02d", hour, time->min, time->sec);
  else if (hour < 12)
    FormatWideString(text, TIME_CAPACITY, u"%d:%02d:%02d am", hour ? hour : 12, time->min, time->sec);
  else
    FormatWideString(text, TIME_CAPACITY, u"%02d:%02d:%02d pm", hour == 12 ? 12 : hour - 12,
                     time->min, time->sec);
  return TextFromWide(text, 0, TIME_CAPACITY);
}

static bool Silent() {
  int profile = 0;
  char mute = 0;
  GetSoundProfile(SYNC, &profile);
  GetMuteFlag(SYNC, profile & 0xFFFF, &mute);
  return mute == 1;
}

static uint32_t EventFlags() {
  void* word = SERVICE_ADDRESS(MissedEventFlags);
  return (int)word > 0 ? *(uint32_t*)word : 0;
}

// Whether Noctavo shows indicator k on its own account while the firmware leaves its bit clear.
static bool OwnIndicator(int k, const BATTERY* battery, BOOK* audio, BOOK* radio) {
  switch (k) {
    case 15: return audio != 0;
    case 16: return radio != 0;
    case 17: return Charging(battery);
    case 18: return addlock && IsKeyLocked();
    case 19: return addmute && Silent();
    default: return false;
  }
}

// The line of event icons, in the font that the day name left set.
static void DrawIcons(const BATTERY* battery, BOOK* audio, BOOK* radio) {
  uint32_t icons[MAX_ICONS];
  int count = 0;
  uint32_t events = EventFlags();
  for (int k = 0; k < ITEMS; k++) {
    bool set = events >> k & 1;
    if (k == 8) {
      if (set) icons[count++] = ICON_SEPARATOR;
    } else if (set || OwnIndicator(k, battery, audio, radio)) {
      icons[count++] = missed_icons[k];
      if (set || k != 19) icons[count++] = ICON_SEPARATOR;
    }
  }
  TEXTID text = TextFromWide(icons, 5, count);
  DrawLine(text, icon_j, windows[3], ICON_TAG, rcolors[3]);
  TextFree(text);
}

static void DrawBattery(const BATTERY* battery) {
  WCHAR* line = (WCHAR*)MemAlloc((BATTERY_CAPACITY + 1) * sizeof(WCHAR));
  if (!line) return;
  int percent = battery->capacity, current = battery->current / 10, temp = battery->temperature;
  unsigned heap = GetFreeHeap();
  int whole = heap_fmt ? heap / 1000000 : heap / 1000;
  int hundredths = heap % 1000000 / 10000;
  const char* unit = heap_fmt ? "MB" : "KB";
  if (showCur || Charging(battery)) {
    if (heap_fmt)
      FormatWideString(line, BATTERY_CAPACITY, u"%d%% %dmA %d,%d%s  %dC", percent, current, whole,
                       hundredths, unit, temp);
    else
      FormatWideString(line, BATTERY_CAPACITY, u"%d%% %dmA %d%s  %dC", percent, current, whole, unit,
                       temp);
  } else {
    if (heap_fmt)
      FormatWideString(line, BATTERY_CAPACITY, u"%d%% %d,%d%s  %dC", percent, whole, hundredths, unit,
                       temp);
    else
      FormatWideString(line, BATTERY_CAPACITY, u"%d%% %d%s  %dC", percent, whole, unit, temp);
  }
  TEXTID text = TextFromWide(line, 0, 0xFFFF);
  MemFree(line);
  DrawItem(text, fonts[4], msg_j, windows[5], rcolors[5]);
}

// The low bytes of a preset's name: up to its first zero or STATION_MAX characters.
static void StationName(char* name, const uint16_t* wide) {
  int n = 0;
  for (; n < STATION_MAX && wide[n]; n++) name[n] = (char)wide[n];
  name[n] = 0;
}

// Work buffers of the radio and track lines: the 16-bit line and an 8-bit name.
struct LineBuffers {
  WCHAR line[LINE_CAPACITY + 1];
  char name[TRACK_NAME_MAX + 1];
};

static void DrawRadio(BOOK* radio) {
  LineBuffers* work = (LineBuffers*)MemAlloc(sizeof(LineBuffers));
  if (!work) return;
  const uint8_t* record = (const uint8_t*)radio;
  int frequency = *(const uint16_t*)(record + RADIO_FREQUENCY);
  const uint8_t* preset = record + RADIO_PRESETS;
  const uint8_t* presets_end = preset + PRESETS * PRESET_SIZE;
  while (preset < presets_end && *(const uint16_t*)preset != frequency) preset += PRESET_SIZE;
  if (preset < presets_end) {
    StationName(work->name, (const uint16_t*)(preset + 4));
    FormatWideString(work->line, LINE_CAPACITY, u"%d.%dMHz %s", frequency / 10, frequency % 10,
                     work->name);
  } else {
    FormatWideString(work->line, LINE_CAPACITY, u"%d.%dMHz", frequency / 10, frequency % 10);
  }
  TEXTID text = TextFromWide(work->line, 0, 0xFFFF);
  MemFree(work);
  DrawItem(text, fonts[6], msg_j, windows[7], rcolors[9]);
}

// The file name of the playing track: what lies between the last '/' and the end of the path or
// the first '.' directly followed by 'm', from the low bytes of at most TRACK_SCAN characters.
// The path ends at its 16-bit terminator: a character whose low byte is 0 (U+3000) does not.
static void TrackName(char* name, const uint16_t* path) {
  int n = 0;
  for (int i = 0; i < TRACK_SCAN && path[i]; i++) {
    char c = (char)path[i];
    if (c == '.' && i + 1 < TRACK_SCAN && (char)path[i + 1] == 'm') break;
    if (c == '/') n = 0;
    else if (n < TRACK_NAME_MAX) name[n++] = c;
  }
  name[n] = 0;
}

// The track name scrolls leftwards by SCROLL_STEP a pass and starts again from the middle.
static void DrawTrack() {
  LineBuffers* work = (LineBuffers*)MemAlloc(sizeof(LineBuffers));
  if (!work) return;
  TrackName(work->name, (const uint16_t*)MusicData);
  FormatWideString(work->line, LINE_CAPACITY, u"%s", work->name);
  TEXTID text = TextFromWide(work->line, 0, 0xFFFF);
  MemFree(work);
  SetFont(fonts[6]);
  int half = DISPLAY_WIDTH / 2;
  ScrollInd = ScrollInd > -half ? ScrollInd - SCROLL_STEP : half;
  if (fonts[6])
    DrawText(text, 0, ScrollInd, windows[7], DISPLAY_WIDTH, windows[7] + TRACK_BOX_HEIGHT, TEXT_TAG, 5,
             rcolors[9], rcolors[9]);
  TextFree(text);
}

extern "C" void DrawScreenSaver(DISP_OBJ*, int, int, int) {
  if (random == 3) RandomColors();
  BATTERY battery;
  DATETIME now;
  char date_format = 0, time_format = 0;
  memset(&battery, 0, sizeof battery);
  memset(&now, 0, sizeof now);
  GetBatteryStatus(SYNC, &battery);
  GetDateTime(SYNC, &now);
  DateFormat(SYNC, &date_format);
  TimeFormat(SYNC, &time_format);

  DrawRect(1, 1, DISPLAY_WIDTH, DISPLAY_HEIGHT, rcolors[7], rcolors[6]);
  DrawItem(TimeText(&now.time, (uint8_t)time_format), fonts[0], time_j, windows[0], rcolors[0]);
  DrawItem(Date2ID(&now.date, (uint8_t)date_format, 1), fonts[1], date_j, windows[1], rcolors[1]);
  DrawItem(GetDay(&now.date), fonts[2], day_j, windows[2], rcolors[2]);
  BOOK* audio = AudioBook();
  BOOK* radio = FMRadioBook();
  DrawIcons(&battery, audio, radio);
  DrawItem(TextFromWide(custom_msg, 0, 128), fonts[3], msg_j, windows[4], rcolors[4]);
  DrawBattery(&battery);
  if (gps) {
    CheckCell();
    DrawItem(TextFromWide(cellName, 0, 0xFFFF), fonts[5], msg_j, windows[6], rcolors[8]);
  }
  if (radio) DrawRadio(radio);
  if (audio && MusicData && InPhoneData(MusicData, 2 * TRACK_SCAN)) DrawTrack();
}

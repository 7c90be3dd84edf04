// Grinzap's settings: key codes, player name and cell pictures from grinzap.ini, read once at start.
#include "grinzap.h"

extern "C" {
int k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0, k6 = 0;
int ks = 0, ke = 0, ka = 0;
IMG dyn_image[kCellCount + 1] = {};
char* name = 0;
WCHAR* path = 0;
}

static const WCHAR game_folder[] = u"/grinzap";
static const WCHAR settings_file[] = u"grinzap.ini";
constexpr int kPictureNameUnits = 100;
constexpr int kPictureCount = kCellCount + 1;

struct KeySetting {
  const char* key;
  int* code;
};
static const KeySetting key_settings[] = {
    {"[START_KEY]", &ks}, {"[EXIT_KEY]", &ke},   {"[HELP_KEY]", &ka},
    {"[KILL1_KEY]", &k1}, {"[KILL2_KEY]", &k2}, {"[KILL3_KEY]", &k3},
    {"[KILL4_KEY]", &k4}, {"[KILL5_KEY]", &k5}, {"[KILL6_KEY]", &k6},
};

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hexadecimal digits after the first lower-case 'x', up to the next ';'. The parse stops at
// the end of the text or at a character that is not a digit, so it never reads past the value.
extern "C" int h2i(const char* text) {
  while (*text && *text != 'x') text++;
  if (!*text) return 0;
  text++;
  unsigned value = 0;
  for (;;) {
    int digit = HexDigit(*text);
    if (digit < 0) break;
    value = (value << 4) + (unsigned)digit;
    text++;
    if (*text == ';') break;
  }
  return (int)value;
}

extern "C" uint16_t RegisterImage(IMG* img, const WCHAR* folder, const WCHAR* file) {
  img->id = 0xFFFF;
  img->handle = 0xFFFF;
  if (FileStat(folder, file, 0) != 0) return img->id;
  char error = 0;
  if (GetImageHandle(SYNC, (WCHAR*)&img->handle, &error) != 0) return img->id;
  if (RegisterImageFile(SYNC, img->handle, folder, file, 0, (WCHAR*)&img->id, &error) != 0)
    return img->id;
  if (error) img->handle = 0xFFFF;
  return img->id;
}

static void BuildFolderPath() {
  const WCHAR* root = GetFolderPath(22);
  int units = WideLength(root) + WideLength(game_folder) + 1;
  path = (WCHAR*)MemAlloc(units * (int)sizeof(WCHAR));
  WideCopy(path, root);
  WideAppend(path, game_folder);
}

// The file's text, zero-ended after the bytes actually read (none when the read fails); null
// when the file is missing or cannot be opened.
static char* ReadSettingsText() {
  FSTAT info;
  if (FileStat(path, settings_file, &info) != 0) return 0;
  int file = FileOpen(path, settings_file, 1, 0x180, 0);
  if (file < 0) return 0;
  int size = (int)info.size;
  char* text = (char*)MemAlloc(size + 1);
  int got = FileRead(file, text, size);
  if (got < 0) got = 0;
  if (got > size) got = size;
  text[got] = 0;
  FileClose(file);
  return text;
}

static void ReadKeyCodes(const char* text) {
  for (const KeySetting& setting : key_settings) {
    char* value = IniGetValue(text, setting.key, 0);
    if (!value) continue;
    *setting.code = h2i(value);
    MemFree(value);
  }
}

// A name too long for a score record is kept to its first kMaxNameBytes bytes.
static void ReadPlayerName(const char* text) {
  char* value = IniGetValue(text, "[GAMER_NAME]", 0);
  if (!value) return;
  int length = StrLength(value);
  if (length > kMaxNameBytes) length = kMaxNameBytes;
  name = (char*)MemAlloc(length + 1);
  memcpy(name, value, (size_t)length);
  name[length] = 0;
  MemFree(value);
}

// A picture name too long for the widened buffer is cut to its first 99 characters.
static void ReadPictures(const char* text) {
  for (int i = 0; i < kPictureCount; i++) {
    char key[16];
    FormatString(key, "[ICON%.02d]", i);
    char* value = IniGetValue(text, key, 0);
    if (!value) continue;
    if (StrLength(value) >= kPictureNameUnits) value[kPictureNameUnits - 1] = 0;
    WCHAR file[kPictureNameUnits];
    CharToWide(file, value);
    RegisterImage(&dyn_image[i], path, file);
    MemFree(value);
  }
}

extern "C" int GetIni() {
  BuildFolderPath();
  char* text = ReadSettingsText();
  if (!text) return 0;
  ReadKeyCodes(text);
  ReadPlayerName(text);
  ReadPictures(text);
  MemFree(text);
  return 0;
}

// What Noctavo learns about the phone at start-up, the lookups of the screensaver's and the media
// players' books, and the colours in use.
#include "noctavo.h"

int DISPLAY_WIDTH, DISPLAY_HEIGHT;
int hook_ev = 0x851;
uint8_t addlock, addmute, LANG;
BOOK* topbook;
uint32_t rcolors[ITEMS];

extern "C" void ProbePhone(void) {
  DISPLAY_WIDTH = GetDisplayWidth(0) - 1;
  DISPLAY_HEIGHT = GetDisplayHeight(0) - 1;
  int chip = GetChipID();
  if (chip == 0x7100 || chip == 0x8000 || chip == 0x8040) {
    hook_ev = 0x7BB;
    addlock = 1;
    addmute = 1;
  }
  if ((int)SERVICE_ADDRESS(TextIdByName) > 0) LANG = 1;
}

extern "C" int InPhoneData(int address, int count) {
  static const uint32_t areas[][2] = {{0x20100000, 0x00100000}, {0x4C000000, 0x00100000}};  // base, size
  uint32_t at = (uint32_t)address;
  for (auto& area : areas)
    if (at >= area[0] && at - area[0] <= area[1] && (uint32_t)count <= area[1] - (at - area[0])) return 1;
  return 0;
}

static bool IsNamed(BOOK* book, const char* name) { return StrCompare(BookName(book), name) == 0; }

// The first top book, from the last session back to the first, that match accepts; or null.
static BOOK* FindTopBook(bool (*match)(BOOK*)) {
  for (int i = 1;; i++) {
    int count = SessionCount();
    if (count < i) return 0;
    BOOK* book = SessionTopBook(SessionAt(count - i));
    if (book && match(book)) return book;
  }
}

static bool IsScreensaver(BOOK* book) {
  topbook = book;
  return IsNamed(book, "NoctavoBook") || IsNamed(book, "ScreensaverBook");
}
static bool IsRadio(BOOK* book) { return IsNamed(book, "FmRadio_Book"); }
static bool IsAudioPlayer(BOOK* book) { return IsNamed(book, "AudioPlayerBook"); }

extern "C" int AtTop(void) { return FindTopBook(IsScreensaver) != 0; }
extern "C" BOOK* FMRadioBook(void) { return FindTopBook(IsRadio); }
extern "C" BOOK* AudioBook(void) { return FindTopBook(IsAudioPlayer); }

extern "C" void RandomColors(void) {
  for (int i = 0; i < ITEMS; i++)
    rcolors[i] = ((unsigned)rand() % 10000 + 1) * 1677 | 0xFF000000;
}

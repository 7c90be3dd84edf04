// Lumora's keys, live only while a media player runs: the menu key, the # and 0 steps, and in
// the direct mode long presses that toggle the effects.
#include "lumora.h"

USE_CONST(KBD_SHORT_PRESS);
USE_CONST(KBD_LONG_PRESS);
USE_CONST(KEY_DIEZ);
USE_CONST(KEY_DIGITAL_0);

extern "C" {
int nomenu = 1;  // key mode: 1 menu, 2 direct
int flag8 = 0;   // 1 while the direct mode is on
int flag4 = 0, flag5 = 0, flag6 = 0, flag7 = 0;  // key toggles: torch, vibra, display, smooth
}

// Fixed firmware key codes.
constexpr int kMenuKey = 43;
constexpr int kDisplayKey = 28;
constexpr int kSmoothKey = 27;

static const char* const player_books[] = {"AudioPlayerBook", "FmRadio_Book",
                                           "MediaPlayer_Video_Book"};

static bool PlayerRunning() {
  for (const char* book_name : player_books)
    if (findbook(book_name)) return true;
  return false;
}

static void StepLevel() { level = level < 100 ? level + 20 : 20; }
static void StepVibra() { vi = vi < 1000 ? vi + 250 : 100; }

// Menu mode: # steps the vibra parameter and the blink period together.
static void MenuModeKey(int key, int mode) {
  if (key != KEY_DIEZ || mode != KBD_SHORT_PRESS) return;
  if (vi < 1000 && level < 100) {
    vi += 250;
    level += 20;
  } else {
    vi = 100;
    level = 20;
  }
}

static void DirectModeKey(int key, int mode) {
  if (key == KEY_DIEZ && mode == KBD_SHORT_PRESS) StepLevel();
  if (key == KEY_DIGITAL_0 && mode == KBD_SHORT_PRESS) StepVibra();
  if (mode != KBD_LONG_PRESS) return;
  if (key == KEY_DIEZ) ToggleTorchBlink(flag4);
  if (key == KEY_DIGITAL_0) ToggleVibraPulse(flag5);
  if (key == kDisplayKey) {
    ToggleDisplayBlink(flag6);
    return;
  }
  if (key == kSmoothKey && plv == 1) ToggleSmoothTorch(flag7);
}

extern "C" int NewKey(int key, int, int mode) {
  if (!PlayerRunning()) return 0;
  if (key == kMenuKey && mode == KBD_SHORT_PRESS) {
    BOOK* open_menu = FindBookBy(Lumora_ME);
    if (open_menu)
      CloseMyBook(open_menu, 0);
    else
      CreateBookList();
    return -1;
  }
  if (nomenu == 1)
    MenuModeKey(key, mode);
  else if (nomenu == 2)
    DirectModeKey(key, mode);
  return 0;
}

extern "C" void menu(BOOK*, void*) {
  if (flag8 == 0) {
    nomenu = 2;
    flag8 = 1;
  } else {
    nomenu = 1;
    flag8 = 0;
  }
}

int main() {
  bman_book = 0;
  SetKeyHook(NewKey, 1);
  return 0;
}

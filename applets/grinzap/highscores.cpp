// Grinzap's score records: one "NAME - SS" per call, appended to hscores.txt in folder 22.
#include "grinzap.h"

static const WCHAR scores_file[] = u"hscores.txt";
// Recorded for a player whom the settings give no name.
static const char default_player[] = "Player";

extern "C" int WrtHighscr() {
  char* record = (char*)MemAlloc(kRecordBufferBytes);
  int file = FileOpen(GetFolderPath(22), scores_file, 0x204, 0x180, 0);
  if (file >= 0) {
    FormatString(record, "%s - %02d", name ? name : default_player, (int)hscr);
    FileWrite(file, record, StrLength(record));
    FileClose(file);
  }
  MemFree(record);
  return 0;
}

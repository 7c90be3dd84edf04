// Reading the files that lie in folder 22: the settings, the cell names and the code table.
#include "noctavo.h"

int OpenFolderFile(const WCHAR* name, unsigned* size) {
  const WCHAR* folder = GetFolderPath(22);
  FSTAT info;
  if (FileStat(folder, name, &info) != 0) return -1;
  *size = info.size;
  return FileOpen(folder, name, 1, 0x180, 0);
}

char* ReadFolderText(const WCHAR* name) {
  unsigned size;
  int file = OpenFolderFile(name, &size);
  if (file < 0) return 0;
  char* text = (char*)MemAlloc(size + 1);
  if (text) {
    int got = FileRead(file, text, size);
    text[got > 0 && (unsigned)got <= size ? got : 0] = 0;
  }
  FileClose(file);
  return text;
}

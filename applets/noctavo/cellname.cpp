// The name of the network cell the phone is in, looked up in Towerlog.ini under the cell's text.
#include "noctavo.h"

int cellData;
uint8_t gps;
WCHAR currentCell[10], lastCell[10];
WCHAR cellName[193];

#define CELL_NAME_MAX 192
#define CODE_FILE_MAX 49

static const WCHAR cell_file[] = u"Towerlog.ini";

// Where each phone model keeps its current-cell record, by [PHONE] index.
static const int phone_table[] = {
    0x4C025610, 0x2018FEE0, 0x4C041978, 0x4C0419C4, 0x4C041E10, 0x20190750,
    0x201853B4, 0x20184B70, 0x20175E54, 0x20175760, 0x2018EC5C, 0x20175D14,
};

extern "C" int GetGPSini(void) {
  char* text = ReadFolderText(cell_file);
  if (text) {
    unsigned phone = ReadNumber(text, "[PHONE]", -1);
    if (phone < sizeof phone_table / sizeof phone_table[0]) cellData = phone_table[phone];
    cellData = ReadNumber(text, "[CUSTOM_CID]", cellData);
    char* file = IniGetValue(text, "[WIN2UNICODE_FILE]", 0);
    if (file) {
      if (StrLength(file) > CODE_FILE_MAX) file[CODE_FILE_MAX] = 0;
      CharToWide(winUCodeFile, file);
      MemFree(file);
    }
    MemFree(text);
  }
  if (!cellData || !InPhoneData(cellData, 9)) return 0;  // the record's bytes 0 to 8
  return *(uint8_t*)cellData ? -1 : 0;
}

extern "C" void CheckCell(void) {
  const uint8_t* cell = (const uint8_t*)cellData;
  FormatWideString(currentCell, 9, u"%02X%02X:%02X%02X", cell[7], cell[8], cell[1], cell[0]);
  if (WideCompare(currentCell, lastCell)) CheckCellName();
}

extern "C" void CheckCellName(void) {
  WideCopy(lastCell, currentCell);
  WideCopy(cellName, currentCell);
  char* text = ReadFolderText(cell_file);
  if (!text) return;
  char cell[10];
  char key[16];  // "[" + 9 characters + "]"
  WideToChar(cell, currentCell, 9);
  FormatString(key, "[%s]", cell);
  char* name = IniGetValue(text, key, 0);
  if (name) {
    location2unicode(cellName, name, CELL_NAME_MAX, 1);
    MemFree(name);
  }
  MemFree(text);
}

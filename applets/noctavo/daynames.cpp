// The name of a date's weekday, from the firmware's texts in the phone's language when it can look
// texts up by name, else in English.
#include "noctavo.h"

// Days from the start of a four-year cycle (leap year first) to the first of each month, by year
// mod 4.
static const int16_t month_start[4][12] = {
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
    {366, 397, 425, 456, 486, 517, 547, 578, 609, 639, 670, 700},
    {731, 762, 790, 821, 851, 882, 912, 943, 974, 1004, 1035, 1065},
    {1096, 1127, 1155, 1186, 1216, 1247, 1277, 1308, 1339, 1369, 1400, 1430},
};

// By weekday, 0 Sunday to 6 Saturday.
static const WCHAR DAYS[7][14] = {u"SUNDAY_TXT",   u"MONDAY_TXT", u"TUESDAY_TXT", u"WEDNESDAY_TXT",
                                  u"THURSDAY_TXT", u"FRIDAY_TXT", u"SATURDAY_TXT"};
static const WCHAR DAYS_SH[7][8] = {u"SUN_TXT", u"MON_TXT", u"TUE_TXT", u"WED_TXT",
                                    u"THU_TXT", u"FRI_TXT", u"SAT_TXT"};
static const WCHAR days[7][10] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                  u"Thursday", u"Friday", u"Saturday"};

#define NAME_BUFFER 30

// Weekday by a day count from 1 January 1900 that takes every fourth year as a leap year: right
// from March 1900 to February 2100. A month outside 1 to 12 counts as the nearest one, and dates
// before 1900 go on counting backwards, so every date gives some weekday.
static int Weekday(const DATE* date) {
  int year = date->year;
  int month = date->month < 1 ? 1 : date->month > 12 ? 12 : date->month;
  int count = 1461 * (year / 4 - 475) + month_start[year % 4][month - 1] + date->day - 1;
  int weekday = count % 7;
  return weekday < 0 ? weekday + 7 : weekday;
}

extern "C" TEXTID GetDay(DATE* date) {
  int weekday = Weekday(date);
  if (!LANG) return TextFromWide(days[weekday], 0, 0xFFFF);
  TEXTID resource = EMPTY_TEXTID;
  TextIdByName(DOW_MODE ? DAYS[weekday] : DAYS_SH[weekday], 0xFFFF, &resource);
  WCHAR name[NAME_BUFFER];
  name[0] = 0;
  TextToWide(resource, name, NAME_BUFFER);  // cut to fit, terminator included
  return TextFromWide(name, 0, NAME_BUFFER);
}

// Chinese lunar dates for the Gregorian years 1900 to 2100, from a built-in
// table of one code per lunar year (1899 to 2100).
#pragma once

#include <string>

namespace modChineseDate {

struct LunarDate {
  int year = 0;    // lunar year (the Gregorian year in which it begins)
  int month = 0;   // 1 to 12
  bool leap = false;
  int day = 0;     // 1 to 30
};

// The lunar date of a Gregorian date; false for an invalid date or a year
// outside 1900 to 2100.
bool ToLunar(int year, int month, int day, LunarDate& out);

// The lunar date as text: mode 0 the day name ("十七"), 1 the month and day
// names ("十月十七", "闰五月初一"), 2 the full form with the year's stem,
// branch and animal ("农历戊子(鼠)年十月十七"); any other mode, an invalid
// date or a year outside 1900 to 2100 gives an empty text.
std::string ChineseDateText(int year, int month, int day, int mode);

// The 18-character record of a year code: twelve month bits as "0"/"1",
// the leap length digit, the leap month digit, then "0" and the decimal
// value of the new-year digits (characters 15-16 the new-year month, 17-18
// its day). An empty text for a code that is not 7 hexadecimal digits.
std::string DecodeYearCode(const std::string& code);

// The code of lunar year 1899 to 2100 (empty outside).
std::string YearCode(int lunarYear);

}  // namespace modChineseDate

/*
 * Converts Gregorian dates to lunar dates using a packed table of 7-digit hex codes, one per lunar
 * year. YearCode slices out a year's code, and DecodeYearCode expands it into an 18-character
 * record. ReadYear turns the record into month lengths, a leap position and a new-year day.
 * ToLunar counts days from that new year through the months. ChineseDateText then names the result
 * from the constant tables.
 */
#include "effects/modChineseDate.h"

#include <chrono>
#include <string_view>
#include <vector>

namespace modChineseDate {

namespace {

// One code per lunar year from 1899 to 2100, comma separated.
constexpr std::string_view kYearTable =
#include "effects/modChineseDate_table.inc"
    ;
static_assert(kYearTable.size() == 1615, "202 codes of 7 characters and 201 commas");

constexpr int kFirstYear = 1899;
constexpr int kLastYear = 2100;

// Names as UTF-8 texts.
constexpr const char* kDayNames[30] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                       "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                       "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
constexpr const char* kMonthChars[12] = {"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"};
constexpr const char* kStems[10] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr const char* kBranches[12] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
constexpr const char* kAnimals[12] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kNibbleBits = "0000000100100011010001010110011110001001101010111100110111101111";

int HexValue(char c) {
  const size_t p = kHexDigits.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

using Days = std::chrono::sys_days;

bool MakeDate(int y, int m, int d, Days& out) {
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  // ok() rejects days past the month's end, such as 31 April.
  if (m < 1 || m > 12 || d < 1 || d > 31 || !ymd.ok()) return false;
  out = Days{ymd};
  return true;
}

// Month lengths of a lunar year, the leap month inserted after month n.
struct YearInfo {
  std::vector<int> lengths;
  int leapAfter = 0;
  Days newYear;
};

bool ReadYear(int lunarYear, YearInfo& info) {
  const std::string record = DecodeYearCode(YearCode(lunarYear));
  if (record.size() != 18) return false;
  info.lengths.clear();
  // '1' in the first twelve record characters means 30 days, anything else 29.
  for (int i = 0; i < 12; ++i) info.lengths.push_back(29 + (record[i] == '1' ? 1 : 0));
  info.leapAfter = HexValue(record[13]);
  if (info.leapAfter < 0 || info.leapAfter > 12) return false;
  if (info.leapAfter > 0) {
    // With leapAfter 4 the leap month sits at index 4, giving 13 lengths.
    info.lengths.insert(info.lengths.begin() + info.leapAfter, 29 + (record[12] == '1' ? 1 : 0));
  }
  // Month and day both belong to the lunar year's own Gregorian year.
  const int nyMonth = std::stoi(record.substr(14, 2));
  const int nyDay = std::stoi(record.substr(16, 2));
  return MakeDate(lunarYear, nyMonth, nyDay, info.newYear);
}

}  // namespace

std::string YearCode(int lunarYear) {
  if (lunarYear < kFirstYear || lunarYear > kLastYear) return {};
  // Codes lie 8 characters apart, so 1900 starts at offset 8.
  return std::string(kYearTable.substr(static_cast<size_t>(8 * (lunarYear - kFirstYear)), 7));
}

std::string DecodeYearCode(const std::string& code) {
  if (code.size() != 7) return {};
  for (char c : code) {
    if (HexValue(c) < 0) return {};
  }
  std::string out;
  // Each of the first three digits adds the four characters of kNibbleBits found at 4 × its value,
  // giving twelve month bits.
  for (int i = 0; i < 3; ++i) out += kNibbleBits.substr(static_cast<size_t>(4 * HexValue(code[i])), 4);
  out += code[3];
  out += code[4];
  // The value 131, for example, becomes "0131": month 1, day 31.
  const int value = HexValue(code[5]) * 16 + HexValue(code[6]);
  // One character appended on its own: GCC 12 takes "x" + text for an
  // overlapping copy (-Wrestrict, GCC bug 105651).
  out += '0';
  out += std::to_string(value);
  // A new-year value is 100 x month + day with month 1 or 2: always three digits.
  return out.size() == 18 ? out : std::string();
}

bool ToLunar(int year, int month, int day, LunarDate& out) {
  Days date;
  // Requiring a year of at least 1900 keeps year - 1 inside the table for dates before the new
  // year.
  if (!MakeDate(year, month, day, date) || year < 1900 || year > kLastYear) return false;
  int ly = year;
  YearInfo info;
  if (!ReadYear(ly, info)) return false;
  // Offset 1 is new year's day itself.
  int64_t offset = (date - info.newYear).count() + 1;
  if (offset < 1) {
    ly = year - 1;
    if (!ReadYear(ly, info)) return false;
    offset = (date - info.newYear).count() + 1;
  }
  size_t i = 0;
  // Whole months are subtracted until offset fits; offset 35 after a 30-day month becomes day 5 of
  // the next.
  while (i < info.lengths.size() && offset > info.lengths[i]) {
    offset -= info.lengths[i];
    ++i;
  }
  if (i >= info.lengths.size() || offset < 1) return false;  // outside the year's months
  const int index = static_cast<int>(i) + 1;                  // months counted from 1
  out.year = ly;
  out.day = static_cast<int>(offset);
  // With a leap month after month n, index n + 1 is that leap month and carries number n; later
  // indices shift down by one.
  out.leap = info.leapAfter > 0 && index == info.leapAfter + 1;
  out.month = info.leapAfter > 0 && index > info.leapAfter ? index - 1 : index;
  return true;
}

std::string ChineseDateText(int year, int month, int day, int mode) {
  if (mode < 0 || mode > 2) return {};
  LunarDate ld;
  if (!ToLunar(year, month, day, ld)) return {};
  const std::string dayName = kDayNames[ld.day - 1];
  if (mode == 0) return dayName;
  const std::string monthName = std::string(ld.leap ? "闰" : "") + kMonthChars[ld.month - 1] + "月";
  if (mode == 1) return monthName + dayName;
  const int cycle = ld.year - 4;
  return std::string("农历") + kStems[cycle % 10] + kBranches[cycle % 12] + "(" + kAnimals[cycle % 12] + ")年" +
         monthName + dayName;
}

}  // namespace modChineseDate

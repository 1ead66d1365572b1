#include "effects/modChineseDate.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

using modChineseDate::ChineseDateText;

TEST(ChineseDate, WorkedExamples) {
  struct Case {
    int y, m, d, mode;
    const char* text;
  };
  const Case cases[] = {
      {2008, 11, 14, 0, "十七"},
      {2008, 11, 14, 1, "十月十七"},
      {2008, 11, 14, 2, "农历戊子(鼠)年十月十七"},
      {2009, 6, 23, 1, "闰五月初一"},
      {2009, 6, 22, 1, "五月三十"},
      {1900, 1, 30, 2, "农历己亥(猪)年腊月三十"},
      {1900, 1, 31, 2, "农历庚子(鼠)年正月初一"},
      {2000, 1, 1, 1, "冬月廿五"},
      {2033, 12, 22, 1, "闰冬月初一"},
      {1900, 1, 1, 1, "腊月初一"},
      {2100, 12, 31, 2, "农历庚申(猴)年腊月初一"},
      // Empty texts: outside 1900 to 2100, invalid dates, unknown modes.
      {1899, 12, 31, 0, ""},
      {2101, 1, 1, 0, ""},
      {2008, 2, 30, 0, ""},
      {2008, 13, 1, 0, ""},
      {2008, 11, 14, 3, ""},
      {2008, 11, 14, -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChineseDateText(c.y, c.m, c.d, c.mode), c.text) << c.y << "-" << c.m << "-" << c.d << " mode " << c.mode;
  }
}

TEST(ChineseDate, YearCodesAndTheirRecords) {
  const std::pair<int, const char*> listed[] = {{1899, "AB500D2"}, {1900, "4BD0883"}, {1984, "B270ACA"},
                                                {2008, "92D00CF"}, {2009, "CAB057E"}, {2033, "4AF0B83"},
                                                {2100, "D5200D1"}};
  for (const auto& [year, code] : listed) EXPECT_EQ(modChineseDate::YearCode(year), code) << year;
  EXPECT_EQ(modChineseDate::YearCode(1898), "");
  EXPECT_EQ(modChineseDate::YearCode(2101), "");
  // Twelve month bits, leap length, leap month, "0" and the new-year date.
  EXPECT_EQ(modChineseDate::DecodeYearCode("4BD0883"), "010010111101080131");
  EXPECT_EQ(modChineseDate::DecodeYearCode("AB500D2"), "101010110101000210");
  EXPECT_EQ(modChineseDate::DecodeYearCode("4bd0883"), "");  // digits are upper case
  EXPECT_EQ(modChineseDate::DecodeYearCode("4BD08"), "");
}

// The months of every lunar year fill exactly the days to the next new year.
TEST(ChineseDate, MonthLengthsReachTheNextNewYear) {
  using namespace std::chrono;
  auto newYear = [](int year) {
    const std::string r = modChineseDate::DecodeYearCode(modChineseDate::YearCode(year));
    return sys_days{std::chrono::year{year} / std::stoi(r.substr(14, 2)) / std::stoi(r.substr(16, 2))};
  };
  for (int y = 1899; y < 2100; ++y) {
    const std::string r = modChineseDate::DecodeYearCode(modChineseDate::YearCode(y));
    ASSERT_EQ(r.size(), 18u) << y;
    int days = 0;
    for (int i = 0; i < 12; ++i) days += 29 + (r[i] == '1');
    if (r[13] != '0') days += 29 + (r[12] == '1');
    EXPECT_EQ(days, (newYear(y + 1) - newYear(y)).count()) << y;
  }
}

// Every day from 1900-02-01 to 2100-12-31 against the lunar calendar of
// liblunar-date, an outside converter built on a copied table. The table here
// is computed from astronomy (scripts/lunar); where the two differ, the
// computation decides (checked in the tests below), so those lunar years are
// not compared: 1933, 1954, 1956 and 1978 (two neighbouring months swapped in
// the copied table; the published tables agree with the computation), 2057
// (a new moon two seconds before midnight) and 2060 (an evening new moon). The
// day before 1900-02-01 is pinned in the worked examples.
class LibLunar {
 public:
  LibLunar() {
    lib_ = ::dlopen("liblunar-date-3.0.so.1", RTLD_NOW);
    glib_ = ::dlopen("libglib-2.0.so.0", RTLD_NOW);
    if (lib_ == nullptr || glib_ == nullptr) return;
    newDate_ = reinterpret_cast<void* (*)()>(::dlsym(lib_, "lunar_date_new"));
    setSolar_ = reinterpret_cast<void (*)(void*, uint16_t, int, uint8_t, uint8_t, void**)>(
        ::dlsym(lib_, "lunar_date_set_solar_date"));
    strftime_ = reinterpret_cast<char* (*)(void*, const char*)>(::dlsym(lib_, "lunar_date_strftime"));
    free_ = reinterpret_cast<void (*)(void*)>(::dlsym(glib_, "g_free"));
    errorFree_ = reinterpret_cast<void (*)(void*)>(::dlsym(glib_, "g_error_free"));
    if (newDate_ && setSolar_ && strftime_ && free_ && errorFree_) date_ = newDate_();
  }
  bool ok() const { return date_ != nullptr; }
  bool Convert(int y, int m, int d, modChineseDate::LunarDate& out) {
    void* err = nullptr;
    setSolar_(date_, static_cast<uint16_t>(y), m, static_cast<uint8_t>(d), 0, &err);
    if (err != nullptr) {
      errorFree_(err);
      return false;
    }
    char* s = strftime_(date_, "%(nian) %(yue) %(ri)");
    char month[16] = {0};
    const int n = std::sscanf(s, "%d %15s %d", &out.year, month, &out.day);
    free_(s);
    out.leap = month[0] == '*';
    out.month = std::atoi(month + (out.leap ? 1 : 0));
    return n == 3;
  }

 private:
  void* lib_ = nullptr;
  void* glib_ = nullptr;
  void* date_ = nullptr;
  void* (*newDate_)() = nullptr;
  void (*setSolar_)(void*, uint16_t, int, uint8_t, uint8_t, void**) = nullptr;
  char* (*strftime_)(void*, const char*) = nullptr;
  void (*free_)(void*) = nullptr;
  void (*errorFree_)(void*) = nullptr;
};

TEST(ChineseDate, AgreesWithAnOutsideConverterEveryDay) {
  LibLunar outside;
  ASSERT_TRUE(outside.ok()) << "liblunar-date (package lunar-date) is needed";
  const std::set<int> resolvedDisagreements = {1933, 1954, 1956, 1978, 2057, 2060};
  using namespace std::chrono;
  int compared = 0;
  for (sys_days d = sys_days{1900y / 2 / 1}; d <= sys_days{2100y / 12 / 31}; d += days{1}) {
    const year_month_day ymd{d};
    const int y = static_cast<int>(ymd.year()), m = static_cast<int>(static_cast<unsigned>(ymd.month())),
              dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
    modChineseDate::LunarDate ours, theirs;
    ASSERT_TRUE(modChineseDate::ToLunar(y, m, dd, ours)) << y << "-" << m << "-" << dd;
    ASSERT_TRUE(outside.Convert(y, m, dd, theirs)) << y << "-" << m << "-" << dd;
    if (resolvedDisagreements.count(ours.year) || resolvedDisagreements.count(theirs.year)) continue;
    ASSERT_EQ(ours.year, theirs.year) << y << "-" << m << "-" << dd;
    ASSERT_EQ(ours.month, theirs.month) << y << "-" << m << "-" << dd;
    ASSERT_EQ(ours.leap, theirs.leap) << y << "-" << m << "-" << dd;
    ASSERT_EQ(ours.day, theirs.day) << y << "-" << m << "-" << dd;
    ++compared;
  }
  EXPECT_GT(compared, 71000);
}

// The months computed from astronomy by the table's generator (new moons and
// principal solar terms from published series, reckoned in China's civil
// time), without the published corrections: start date, month number and
// whether it is a leap month.
struct ComputedMonth {
  std::chrono::sys_days start;
  int number = 0;
  bool leap = false;
};

std::vector<ComputedMonth> ComputedMonths() {
  std::string out;
  const int status = testutil::Run(
      "python3 " + testutil::ShellQuote(testutil::SourceDir() + "/scripts/lunar/make_year_table.py") + " --months", &out);
  std::vector<ComputedMonth> months;
  if (status != 0) return months;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    int y = 0, m = 0, d = 0, number = 0;
    char leap = 0;
    if (std::sscanf(line.c_str(), "%d-%d-%d %d %c", &y, &m, &d, &number, &leap) != 5) continue;
    months.push_back({std::chrono::sys_days{std::chrono::year{y} / m / d}, number, leap == 'L'});
  }
  return months;
}

// The independent reference of the year table is the astronomical
// computation. Lunar years in which the table follows the published calendar
// (Purple Mountain Observatory, as collected by the Hong Kong Observatory)
// instead, because the deciding new moon lies within minutes of midnight:
// 1906 (new moon 23:52 Beijing mean time on 23 April; month 4 begins on the
// 24th). Near-midnight new moons where the published calendar and the
// computation agree (1933, 1978, 2057; principal terms in 1917, 1922 and
// 1987) are compared like every other day.
TEST(ChineseDate, AgreesWithTheAstronomicalComputationEveryDay) {
  using namespace std::chrono;
  const std::vector<ComputedMonth> months = ComputedMonths();
  ASSERT_GT(months.size(), 2500u) << "scripts/lunar/make_year_table.py --months (python3) gave no months";
  const std::set<int> publishedInstead = {1906};
  size_t i = 0;
  int lunarYear = 0, compared = 0, skipped = 0;
  for (sys_days d = sys_days{1900y / 1 / 1}; d <= sys_days{2100y / 12 / 31}; d += days{1}) {
    while (i + 1 < months.size() && months[i + 1].start <= d) {
      ++i;
      if (months[i].number == 1 && !months[i].leap) lunarYear = static_cast<int>(year_month_day{months[i].start}.year());
    }
    ASSERT_LE(months[i].start, d);
    const year_month_day ymd{d};
    const int y = static_cast<int>(ymd.year()), m = static_cast<int>(static_cast<unsigned>(ymd.month())),
              dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
    modChineseDate::LunarDate ours;
    ASSERT_TRUE(modChineseDate::ToLunar(y, m, dd, ours)) << y << "-" << m << "-" << dd;
    if (publishedInstead.count(lunarYear)) {
      ++skipped;
      continue;
    }
    const int day = static_cast<int>((d - months[i].start).count()) + 1;
    ASSERT_EQ(ours.year, lunarYear) << y << "-" << m << "-" << dd;
    ASSERT_EQ(ours.month, months[i].number) << y << "-" << m << "-" << dd;
    ASSERT_EQ(ours.leap, months[i].leap) << y << "-" << m << "-" << dd;
    ASSERT_EQ(ours.day, day) << y << "-" << m << "-" << dd;
    ++compared;
  }
  EXPECT_GT(compared, 73000);
  EXPECT_EQ(skipped, 384);  // lunar year 1906 alone: 13 months
}

// The months a copied table got wrong (two neighbouring month lengths
// swapped), as the astronomical computation gives them, with the deciding new
// moon in China's civil time; and the near-midnight cases, with what the
// published calendar holds.
TEST(ChineseDate, MonthsDecidedByTheNewMoon) {
  struct Case {
    int y, m, d;
    int lunarYear, month;
    bool leap;
    int day;
  };
  const Case cases[] = {
      // New moon 1933-07-23 00:03: month 6 begins on the 23rd, leap month 5 has 30 days.
      {1933, 7, 22, 1933, 5, true, 30},
      {1933, 7, 23, 1933, 6, false, 1},
      {1933, 8, 20, 1933, 6, false, 29},
      {1933, 8, 21, 1933, 7, false, 1},
      // New moon 1954-11-25 20:30: month 10 has 29 days, month 11 30.
      {1954, 11, 24, 1954, 10, false, 29},
      {1954, 11, 25, 1954, 11, false, 1},
      {1954, 12, 24, 1954, 11, false, 30},
      {1954, 12, 25, 1954, 12, false, 1},
      // New moon 1956-12-02 16:12: month 10 has 29 days, month 11 30.
      {1956, 12, 1, 1956, 10, false, 29},
      {1956, 12, 2, 1956, 11, false, 1},
      {1956, 12, 31, 1956, 11, false, 30},
      {1957, 1, 1, 1956, 12, false, 1},
      // New moon 1978-09-03 00:08: month 7 has 30 days, month 8 29.
      {1978, 9, 2, 1978, 7, false, 30},
      {1978, 9, 3, 1978, 8, false, 1},
      {1978, 10, 1, 1978, 8, false, 29},
      {1978, 10, 2, 1978, 9, false, 1},
      // New moon 1906-04-23 23:52 Beijing mean time: the published calendar
      // begins month 4 on the 24th.
      {1906, 4, 23, 1906, 3, false, 30},
      {1906, 4, 24, 1906, 4, false, 1},
      // New moon 2057-09-28 23:59:58: month 9 begins on the 28th in the
      // computation and the published calendar alike.
      {2057, 9, 27, 2057, 8, false, 29},
      {2057, 9, 28, 2057, 9, false, 1},
      // New moon 2060-04-30 18:10: month 4 begins on the 30th.
      {2060, 4, 30, 2060, 4, false, 1},
      // Principal terms minutes after midnight on the first day of a month
      // (1917-04-21 00:03 Beijing mean time, 1922-07-24 00:05, 1987-08-24
      // 00:10) leave the month before without one: it is the leap month, as
      // in the published calendar.
      {1917, 4, 20, 1917, 2, true, 29},
      {1917, 4, 21, 1917, 3, false, 1},
      {1922, 7, 23, 1922, 5, true, 29},
      {1987, 8, 23, 1987, 6, true, 29},
      {1987, 8, 24, 1987, 7, false, 1},
  };
  for (const Case& c : cases) {
    modChineseDate::LunarDate ld;
    ASSERT_TRUE(modChineseDate::ToLunar(c.y, c.m, c.d, ld)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(ld.year, c.lunarYear) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(ld.month, c.month) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(ld.leap, c.leap) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(ld.day, c.day) << c.y << "-" << c.m << "-" << c.d;
  }
}

}  // namespace

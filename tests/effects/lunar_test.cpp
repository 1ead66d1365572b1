#include "effects/modChineseDate.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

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

// Every day from 1900-01-31 to 2100-12-31 agrees with the lunar calendar of
// liblunar-date (the table was generated from another source). That library
// starts on 1900-02-01; the day before is the lunar new year 1900, pinned in
// the worked examples. The sources
// disagree on lunar years 2057 and 2060; the table holds the majority's
// version there (with Emacs's astronomical calendar), so those years are not
// compared here.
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
  const std::set<int> resolvedDisagreements = {2057, 2060};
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
  EXPECT_GT(compared, 72000);
}

}  // namespace

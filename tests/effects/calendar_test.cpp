#include "effects/clsCalendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/modChineseDate.h"
#include "support/testutil.h"

namespace {

struct Drawn {
  std::string text;
  uint32_t color;
  gdi::RECT rect;
  gdi::Font font;
};

// A calendar on a pixel-scaled box, recording every text it draws.
struct Fixture {
  toolkit::PictureBox box{400, 400};
  clsCalendar cal;
  std::vector<Drawn> drawn;
  Fixture() {
    box.SetScaleMode(toolkit::vbPixels);
    box.SetBackColor(0xFFFFFF);
    cal.TargetPicture(&box);
    cal.SetDrawHook([this](const std::string& t, uint32_t c, const gdi::RECT& r, const gdi::Font& f) {
      drawn.push_back({t, c, r, f});
    });
    for (auto set : {&clsCalendar::TitleFont, &clsCalendar::LabelFont, &clsCalendar::DayFont}) (cal.*set)("宋体");
    cal.TitleFontSize(12);
    cal.LabelFontSize(10);
    cal.DayFontSize(9);
    cal.TitleColor(0x000001);
    cal.LabelColor(0x000002);
    cal.DayColor(0x000003);
    cal.TodayColor(0x000004);
    cal.SundayColor(0x000005);
    cal.ShadowColor(0x000009);
  }
  void Month(int y, int m, int today, int w, int h, bool chinese) {
    cal.CalendarYear(static_cast<int16_t>(y));
    cal.CalendarMonth(static_cast<int16_t>(m));
    cal.CalendarDay(static_cast<int16_t>(today));
    cal.Width(w);
    cal.Height(h);
    cal.ChineseDate(chinese);
  }
  // Day numbers in drawing order (texts that are all digits and not the title).
  std::vector<Drawn> Numbers() const {
    std::vector<Drawn> out;
    for (size_t i = 1; i < drawn.size(); ++i) {
      const std::string& t = drawn[i].text;
      if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) out.push_back(drawn[i]);
    }
    return out;
  }
};

bool SameRect(const gdi::RECT& a, const gdi::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Calendar, LayoutOfA200By150Calendar) {
  Fixture f;
  f.Month(2008, 11, 14, 200, 150, false);
  f.cal.DrawCalendar();
  ASSERT_GE(f.drawn.size(), 8u);
  // c = 26, h = 16.25: title (10, 10, 190, 34), labels (10 + 26(i - 1), 34, 10 + 26i, 51).
  EXPECT_EQ(f.drawn[0].text, "2008 November");
  EXPECT_TRUE(SameRect(f.drawn[0].rect, gdi::RECT{10, 10, 190, 34}));
  EXPECT_EQ(f.drawn[0].font.size, 12);
  const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(f.drawn[i].text, names[i - 1]);
    EXPECT_TRUE(SameRect(f.drawn[i].rect, gdi::RECT{10 + 26 * (i - 1), 34, 10 + 26 * i, 51})) << i;
    EXPECT_EQ(f.drawn[i].color, 0x000002u);
  }
  // 1 November 2008 was a Saturday: the last column of the first row (top 55).
  const auto numbers = f.Numbers();
  ASSERT_EQ(numbers.size(), 30u);
  EXPECT_TRUE(SameRect(numbers[0].rect, gdi::RECT{166 + 2, 57, 166 + 26 - 2, 55 + 16 - 2})) << numbers[0].rect.left;
  // Day 2 starts the second row in the Sunday column: T = 55 + 16.25 rounded = 71.
  EXPECT_EQ(numbers[1].rect.left, 12);
  EXPECT_EQ(numbers[1].rect.top, 73);
  EXPECT_EQ(numbers[1].color, 0x000005u);  // Sunday
  EXPECT_EQ(numbers[13].text, "14");
  EXPECT_EQ(numbers[13].color, 0x000004u);  // today, a Friday
  EXPECT_EQ(numbers[2].color, 0x000003u);
}

TEST(Calendar, TodayOnASundayTakesTheSundayColour) {
  Fixture f;
  f.Month(2008, 11, 2, 200, 150, false);  // 2 November 2008 was a Sunday
  f.cal.DrawCalendar();
  EXPECT_EQ(f.Numbers()[1].color, 0x000005u);
}

TEST(Calendar, ChineseTitleLabelsAndLunarDays) {
  Fixture f;
  f.Month(2009, 6, 23, 350, 420, true);
  f.cal.DrawCalendar();
  EXPECT_EQ(f.drawn[0].text, "2009 六月");
  // Wide cells take the long labels.
  EXPECT_EQ(f.drawn[1].text, "周日");
  EXPECT_EQ(f.drawn[7].text, "周六");
  // Each day's lunar name is drawn under its number, in the day colour at 8 points bold.
  int lunar = 0;
  for (size_t i = 8; i + 1 < f.drawn.size(); ++i) {
    const Drawn& d = f.drawn[i];
    if (d.font.size != 8) continue;
    const Drawn& number = f.drawn[i + 1];
    const int n = std::stoi(number.text);
    EXPECT_EQ(d.text, modChineseDate::ChineseDateText(2009, 6, n, 0)) << n;
    EXPECT_TRUE(d.font.bold);
    EXPECT_EQ(d.color, 0x000003u);
    EXPECT_GT(d.rect.top, number.rect.top);
    EXPECT_EQ(number.rect.bottom, d.rect.top - 2);  // T + h/2 - 1 against T + h/2 + 1
    ++lunar;
  }
  EXPECT_EQ(lunar, 30);
  // 23 June 2009 is the first day of the leap fifth month.
  EXPECT_EQ(modChineseDate::ChineseDateText(2009, 6, 23, 0), "初一");
}

TEST(Calendar, NarrowCellsShortLabelsAndNoRoomForLunarDays) {
  Fixture f;
  f.Month(2008, 11, 14, 120, 100, true);  // c = 14, h = 10: no room for two lines
  f.cal.DrawCalendar();
  EXPECT_EQ(f.drawn[1].text, "日");
  for (const Drawn& d : f.drawn) EXPECT_NE(d.font.size, 8) << d.text;
  const auto numbers = f.Numbers();
  ASSERT_EQ(numbers.size(), 30u);
  // The number fills the whole cell height: bottom T + h - 2.
  const int T = 10 + 28;  // 10 + 2.75 x 10 = 37.5 rounds to 38
  EXPECT_EQ(numbers[0].rect.top, T + 2);
  EXPECT_EQ(numbers[0].rect.bottom, T + 10 - 2);
}

TEST(Calendar, ShadowStyles) {
  struct Case {
    int16_t style;
    int copies;
  };
  for (Case c : {Case{0, 0}, Case{1, 8}, Case{2, 1}, Case{3, 0}}) {
    Fixture f;
    f.Month(2008, 11, 14, 200, 150, false);
    f.cal.ShadowStyle(c.style);
    f.cal.shadowdepth(1);
    f.cal.Left(20);
    f.cal.Top(30);
    f.cal.DrawCalendar();
    const size_t per = 1 + 7 + 30;
    ASSERT_EQ(f.drawn.size(), per * (c.copies + 1)) << c.style;
    for (size_t i = 0; i < per * c.copies; ++i) EXPECT_EQ(f.drawn[i].color, 0x000009u);
    EXPECT_EQ(f.drawn[per * c.copies].color, 0x000001u);
    if (c.style == 2) {
      // The shadow copy sits one pixel right and down.
      EXPECT_EQ(f.drawn[0].rect.left, f.drawn[per].rect.left + 1);
      EXPECT_EQ(f.drawn[0].rect.top, f.drawn[per].rect.top + 1);
    }
    if (c.style == 1) {
      EXPECT_EQ(f.drawn[0].rect.left, f.drawn[per * 8].rect.left - 1);  // (x - d, y) first
      EXPECT_EQ(f.drawn[per * 7].rect.top, f.drawn[per * 8].rect.top + 1);  // (x + d, y + d) last
    }
  }
}

TEST(Calendar, WeekdaysAndMonthLengthsAgreeWithTheSystemCalendar) {
  if (!testutil::HaveTool("date")) GTEST_SKIP() << "date is not installed";
  const std::pair<int, int> months[] = {{2008, 11}, {2009, 6},  {1900, 1},  {1900, 2}, {2000, 2},
                                        {2033, 12}, {2100, 2},  {1984, 10}, {2024, 2}, {2026, 12}};
  for (const auto& [y, m] : months) {
    char first[16];
    std::snprintf(first, sizeof first, "%04d-%02d-01", y, m);
    std::string out;
    ASSERT_EQ(testutil::Run(std::string("date -u -d ") + first + " +%w", &out), 0);
    EXPECT_EQ(clsCalendar::FirstWeekday(m, y), std::stoi(out)) << first;
    ASSERT_EQ(testutil::Run(std::string("date -u -d '") + first + " +1 month -1 day' +%d", &out), 0);
    EXPECT_EQ(clsCalendar::DaysInMonth(m, y), std::stoi(out)) << first;
  }
  // Months 0 and 13 roll into the neighbouring years.
  EXPECT_EQ(clsCalendar::DaysInMonth(0, 2009), 31);   // December 2008
  EXPECT_EQ(clsCalendar::DaysInMonth(13, 2008), 31);  // January 2009
  EXPECT_EQ(clsCalendar::FirstWeekday(13, 2008), 4);  // 1 January 2009, a Thursday
}

TEST(Calendar, DrawsPixelsInsideItsArea) {
  Fixture f;
  f.Month(2008, 11, 14, 300, 300, true);
  f.cal.Left(50);
  f.cal.Top(40);
  f.cal.DrawCalendar();
  int inside = 0, outside = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      // The grid's sixth row reaches below the nominal height (title 1.5, labels 1,
      // gap 0.25 and six rows of the eight row units), so only the sides and top bound it.
      const bool in = x >= 50 && x < 350 && y >= 40;
      if (f.box.Point(x, y) != 0xFFFFFF) (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 500);
  EXPECT_EQ(outside, 0);
}

}  // namespace

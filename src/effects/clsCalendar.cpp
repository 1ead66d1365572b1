/*
 * Draws one month onto a box's device context: a title, seven weekday labels and a grid of day
 * numbers, optionally with Chinese month names, Chinese weekday labels and lunar dates.
 * DrawCalendar draws any shadow copies in one colour first and the month in its own colours last.
 * Every text goes through DrawCentered, which sets the colour, passes the text to the optional
 * hook and draws it centred on one line. UseFont switches the box's font, so each measurement
 * depends on the font that was set last.
 */
#include "effects/clsCalendar.h"

#include <chrono>
#include <cmath>

#include "effects/modChineseDate.h"
#include "platform/draw/syscolors.h"
#include "platform/draw/text.h"

namespace {

using Days = std::chrono::sys_days;

// The date of (year, month, day) with months and days outside their range
// rolling into the neighbouring months and years, as date arithmetic does.
Days DateSerial(int year, int month, int day) {
  const int m0 = month - 1;
  // Month 0 becomes December of the year before (m0 = -1 gives y = year - 1 and m = 12), and month
  // 13 becomes January of the next year. The day is added afterwards as an offset, so day 0 is the
  // last day of the previous month.
  const int y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
  const int m = ((m0 % 12) + 12) % 12 + 1;
  const Days first{std::chrono::year{y} / std::chrono::month{static_cast<unsigned>(m)} / std::chrono::day{1}};
  return first + std::chrono::days{day - 1};
}

// Sunday 0 .. Saturday 6.
int Weekday(Days d) { return static_cast<int>(std::chrono::weekday{d}.c_encoding()); }

// Rounds in the current rounding mode, which by default is half to even, so 2.5 gives 2.
int32_t R(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Names the calendar uses where it would otherwise format dates; fixed so
// every machine draws the same texts.
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kChineseMonths[12] = {"一月", "二月", "三月", "四月",  "五月",   "六月",
                                            "七月", "八月", "九月", "十月", "十一月", "十二月"};
constexpr const char* kLongLabels[7] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
constexpr const char* kShortLabels[7] = {"日", "一", "二", "三", "四", "五", "六"};

constexpr int32_t kMargin = 10;

}  // namespace

int clsCalendar::DaysInMonth(int month, int year) {
  // For December, month + 1 = 13 rolls over to January of the next year, so the difference still
  // counts 31 days.
  return static_cast<int>((DateSerial(year, month + 1, 1) - DateSerial(year, month, 1)).count());
}

int clsCalendar::FirstWeekday(int month, int year) { return Weekday(DateSerial(year, month, 1)); }

void clsCalendar::UseFont(const std::string& name, int32_t size, bool bold) {
  gdi::Font f = m_Box->Font();
  f.name = name;
  f.size = size;
  f.bold = bold;
  m_Box->SetFont(f);
}

double clsCalendar::TextWidthPx(const std::string& text) const { return m_Box->ToPixels(m_Box->TextWidth(text)); }
double clsCalendar::TextHeightPx(const std::string& text) const { return m_Box->ToPixels(m_Box->TextHeight(text)); }

void clsCalendar::DrawCentered(const std::string& text, uint32_t color, int32_t l, int32_t t, int32_t r, int32_t b) {
  gdi::SetTextColor(m_Box->hDC(), syscolors::TranslateColor(color));
  gdi::RECT rect{l, t, r, b};
  if (m_Hook) m_Hook(text, color, rect, m_Box->Font());
  text::DrawText(m_Box->hDC(), text, rect, text::DT_SINGLELINE | text::DT_VCENTER | text::DT_CENTER);
}

void clsCalendar::DrawCalendar() {
  if (m_Box == nullptr) return;
  const int32_t x = m_Left, y = m_Top, d = m_ShadowDepth;
  const Colors shadow{m_ShadowColor, m_ShadowColor, m_ShadowColor, m_ShadowColor, m_ShadowColor};
  // Style 1 draws eight copies d pixels out in every direction, which outlines the month, and
  // style 2 draws one copy offset down and to the right. Both come before the real month so that
  // it lies on top.
  if (m_ShadowStyle == 1) {
    const int32_t offsets[8][2] = {{-d, 0}, {d, 0}, {0, -d}, {0, d}, {-d, d}, {d, -d}, {-d, -d}, {d, d}};
    for (const auto& o : offsets) DrawMonth(x + o[0], y + o[1], shadow);
  } else if (m_ShadowStyle == 2) {
    DrawMonth(x + d, y + d, shadow);
  }
  DrawMonth(x, y, Colors{m_Title.color, m_Label.color, m_DayText.color, m_TodayColor, m_SundayColor});
}

void clsCalendar::DrawMonth(int32_t x, int32_t y, const Colors& colors) {
  const int32_t m = kMargin;
  // The area inside the margins holds seven columns and eight rows of height h: 1.5 rows for the
  // title, 1 for the labels, and the grid from 2.75 h down. A width of 230 gives c = 30.
  const int32_t c = R((m_Width - 2.0 * m) / 7.0);
  const double h = (m_Height - 2.0 * m) / 8.0;

  // Title.
  UseFont(m_Title.name, m_Title.size, m_Title.bold);
  std::string title;
  if (m_ChineseDate) {
    title = std::to_string(m_Year) + " ";
    if (m_Month >= 1 && m_Month <= 12) title += kChineseMonths[m_Month - 1];
  } else {
    const std::chrono::year_month_day first{DateSerial(m_Year, m_Month, 1)};
    title = std::to_string(static_cast<int>(first.year())) + " " +
            kMonthNames[static_cast<unsigned>(first.month()) - 1];
  }
  DrawCentered(title, colors.title, x + m, y + m, x + m_Width - m, R(y + m + 1.5 * h));

  // Weekday labels.
  UseFont(m_Label.name, m_Label.size, m_Label.bold);
  // The two-character labels are used only when they fit in a column in the label font.
  const bool longLabels = m_ChineseDate && TextWidthPx("周日") < c;
  for (int i = 1; i <= 7; ++i) {
    const char* label = m_ChineseDate ? (longLabels ? kLongLabels[i - 1] : kShortLabels[i - 1]) : kWeekdayShort[i - 1];
    DrawCentered(label, colors.label, x + m + c * (i - 1), R(y + m + 1.5 * h), x + m + c * i, R(y + m + 2.5 * h));
  }

  // Day grid.
  int32_t L = x + m + c * FirstWeekday(m_Month, m_Year);
  int32_t T = R(y + m + 2.75 * h);
  const int days = DaysInMonth(m_Month, m_Year);
  for (int n = 1; n <= days; ++n) {
    // Room for two lines, measured in the font current at this point.
    const bool room = h - 4 > TextHeightPx("MM");
    if (m_ChineseDate && room) {
      UseFont(m_DayText.name, 8, true);
      const std::chrono::year_month_day date{DateSerial(m_Year, m_Month, n)};
      const std::string lunar = modChineseDate::ChineseDateText(static_cast<int>(date.year()),
                                                                static_cast<int>(static_cast<unsigned>(date.month())),
                                                                static_cast<int>(static_cast<unsigned>(date.day())), 0);
      DrawCentered(lunar, colors.day, L + 2, R(T + h / 2 + 1), L + c - 2, R(T + h - 2));
    }
    uint32_t color = colors.day;
    // The Sunday column takes precedence over today, so a today that falls on a Sunday gets the
    // Sunday colour.
    if (L == x + m) {
      color = colors.sunday;
    } else if (n == m_Day) {
      color = colors.today;
    }
    UseFont(m_DayText.name, m_DayText.size, m_DayText.bold);
    const bool twoLines = m_ChineseDate && h - 4 > TextHeightPx("MM");
    // With two lines, the number keeps the upper half of the cell and the lunar text takes the
    // lower half.
    const int32_t b = twoLines ? R(T + h / 2 - 1) : R(T + h - 2);
    DrawCentered(std::to_string(n), color, L + 2, T + 2, L + c - 2, b);
    // A new row starts after each Saturday. For the last day, n + 1 rolls into the next month,
    // which changes only L and T, and they are not read again.
    if (Weekday(DateSerial(m_Year, m_Month, n + 1)) == 0) {
      L = x + m;
      T = R(T + h);
    } else {
      L += c;
    }
  }
}

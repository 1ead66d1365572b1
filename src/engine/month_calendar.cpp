// The month calendar of the source's preparation: this month's days with
// their lunar dates, at one of nine anchors 20 pixels from the box's edges.
#include <ctime>

#include "effects/clsCalendar.h"
#include "engine/color_text.h"
#include "engine/rules.h"
#include "engine/source_stages.h"
#include "platform/base/vb.h"

namespace engine {
namespace {

// Rounds half to even before narrowing to 32 bits, so 2.5 becomes 2 and 3.5 becomes 4.
int32_t R(double x) { return vb::ToInt32Saturated(vb::RoundHalfEven(x)); }

}  // namespace

// Splits a size text such as 180x150 at its first "x"; a part that StrictInt rejects keeps the
// value CalendarChoice{anchor} gave it.
std::optional<CalendarChoice> ChosenCalendar(const ports::SettingsReader& settings) {
  const int anchor = Position(settings, "ImageCalendar");
  // Only positions 1 to 9 name an anchor; any other position draws no calendar.
  if (anchor < 1 || anchor > 9) return std::nullopt;
  const std::string sizeText = settings.ListFromKey("ImageCalendarSize");
  const size_t x = sizeText.find('x');
  CalendarChoice c{anchor};
  if (const auto w = StrictInt(std::string_view(sizeText).substr(0, x))) c.width = *w;
  // With no "x", the whole text was read as the width and no height is read.
  if (x != std::string::npos) {
    if (const auto h = StrictInt(std::string_view(sizeText).substr(x + 1))) c.height = *h;
  }
  if (c.width <= 0 || c.height <= 0 || c.width > kMaxOutputSide || c.height > kMaxOutputSide) return std::nullopt;
  return c;
}

double CalendarFontPoints(const ports::SettingsReader& settings, double BW, double BH,
                          std::vector<std::string>* notices) {
  constexpr double kDefaultCalendarPoints = 9;
  const double fontSize = vb::Val(settings.ListFromKey("ImageCalendarFontSize"));
  // The limit is looked up for the box size rounded to whole pixels. A size over it falls back to
  // 9 points and adds a notice when a notice list is given.
  if (const double most = MaxFontPoints(R(BW), R(BH)); fontSize > most) {
    if (notices != nullptr) {
      notices->push_back(OverLimitMessage(settings.TitleTextFromKey("ImageCalendarFontSize"),
                                          settings.ListFromKey("ImageCalendarFontSize"), NumberText(most),
                                          NumberText(kDefaultCalendarPoints)));
    }
    return kDefaultCalendarPoints;
  }
  // Sizes under 1 also fall back to 9 points, with no notice.
  return fontSize >= 1 ? fontSize : kDefaultCalendarPoints;
}

void DrawMonthCalendar(const SourceContext& context) {
  const ports::SettingsReader& settings = context.settings;
  const auto chosen = ChosenCalendar(settings);
  if (!chosen) return;
  const double BW = context.box.PixelWidth(), BH = context.box.PixelHeight();
  const int anchor = chosen->anchor;
  const int32_t calW = chosen->width, calH = chosen->height;
  constexpr double m = 20;
  // The columns are: left edge 20 from the left, centred, and right edge 20 from the right. With
  // BW 800 and calW 180 these give 20, 310 and 600.
  const double left[3] = {m, (BW - calW) / 2, BW - calW - m};
  // Rows run bottom first, so anchors 1 to 3 sit at the bottom and 7 to 9 at the top.
  const double top[3] = {BH - calH - m, (BH - calH) / 2, m};
  // Anchor 6 gives column 2, row 1, which is the right side, vertically centred.
  const int column = (anchor - 1) % 3, row = (anchor - 1) / 3;
  clsCalendar calendar;
  calendar.ShadowColor(0x000000);
  calendar.ShadowStyle(2);
  calendar.shadowdepth(1);
  calendar.Left(R(left[column]));
  calendar.Top(R(top[row]));
  calendar.Width(calW);
  calendar.Height(calH);
  // The date comes from context.now rather than the clock and is taken in local time; tm_mon
  // counts from 0 and tm_year from 1900.
  const std::time_t now = std::chrono::system_clock::to_time_t(context.now);
  std::tm local{};
  localtime_r(&now, &local);
  calendar.CalendarDay(static_cast<int16_t>(local.tm_mday));
  calendar.CalendarMonth(static_cast<int16_t>(local.tm_mon + 1));
  calendar.CalendarYear(static_cast<int16_t>(local.tm_year + 1900));
  const bool bold = Position(settings, "ImageCalendarFontBold") == 0;
  const std::string font = settings.ListFromKey("ImageCalendarFontName");
  const double fontSize = CalendarFontPoints(settings, BW, BH, context.notices);
  const uint32_t dayColor = ColorTextToRGB(settings.ListFromKey("ImageCalendarColor3"));
  calendar.DayBold(bold);
  calendar.DayColor(dayColor);
  calendar.DayFont(font);
  calendar.DayFontSize(R(fontSize));
  calendar.TodayColor(dayColor);
  calendar.SundayColor(dayColor);
  calendar.LabelBold(bold);
  calendar.LabelColor(ColorTextToRGB(settings.ListFromKey("ImageCalendarColor2")));
  calendar.LabelFont(font);
  // Labels are one point larger and the title three points larger than the days, so 9 gives 10 and
  // 12.
  calendar.LabelFontSize(R(fontSize + 1));
  calendar.TitleBold(bold);
  calendar.TitleColor(ColorTextToRGB(settings.ListFromKey("ImageCalendarColor1")));
  calendar.TitleFont(font);
  calendar.TitleFontSize(R(fontSize + 3));
  calendar.ChineseDate(true);
  calendar.TargetPicture(&context.box);
  calendar.DrawCalendar();
}

}  // namespace engine

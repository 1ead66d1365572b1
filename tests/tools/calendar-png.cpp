// Draws a month calendar with lunar days onto a picture box and writes the
// box as a PNG file, to look at the calendar outside the program.
//   calendar-png YEAR MONTH TODAY OUTPUT.png [WIDTH HEIGHT]
// YEAR 1 to 9999, MONTH 1 to 12, TODAY the day drawn as today (0: none),
// WIDTH and HEIGHT 40 to 4000 (320 x 300). Exit status: 0 written (or
// --help answered), 1 the file could not be written, 2 wrong usage.
#include <cairo.h>

#include <cstdio>
#include <string>

#include "effects/clsCalendar.h"
#include "platform/draw/gdi.h"
#include "tool_args.h"

namespace {

constexpr const char* kUsage =
    "usage: calendar-png YEAR MONTH TODAY OUTPUT.png [WIDTH HEIGHT]\n"
    "       YEAR 1-9999, MONTH 1-12, TODAY 0-31 (0: no day), WIDTH and HEIGHT 40-4000 (320 300)\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "calendar-png: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (toolargs::WantsHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 5 && argc != 7) return Usage("wrong number of arguments");
  int year = 0, month = 0, today = 0, w = 320, h = 300;
  if (!toolargs::ParseInt(argv[1], 1, 9999, year)) return Usage(std::string("not a year from 1 to 9999: ") + argv[1]);
  if (!toolargs::ParseInt(argv[2], 1, 12, month)) return Usage(std::string("not a month from 1 to 12: ") + argv[2]);
  if (!toolargs::ParseInt(argv[3], 0, 31, today)) return Usage(std::string("not a day from 0 to 31: ") + argv[3]);
  if (argc == 7 && (!toolargs::ParseInt(argv[5], 40, 4000, w) || !toolargs::ParseInt(argv[6], 40, 4000, h))) {
    return Usage("width and height must be whole numbers from 40 to 4000");
  }
  toolkit::PictureBox box(w + 20, h + 20);
  box.SetScaleMode(toolkit::vbPixels);
  box.SetBackColor(0x503020);
  clsCalendar cal;
  cal.TargetPicture(&box);
  cal.ShadowStyle(2);
  cal.shadowdepth(1);
  cal.ShadowColor(0x000000);
  cal.ChineseDate(true);
  cal.CalendarYear(static_cast<int16_t>(year));
  cal.CalendarMonth(static_cast<int16_t>(month));
  cal.CalendarDay(static_cast<int16_t>(today));
  cal.Left(10);
  cal.Top(10);
  cal.Width(w);
  cal.Height(h);
  for (auto set : {&clsCalendar::TitleFont, &clsCalendar::LabelFont, &clsCalendar::DayFont}) (cal.*set)("宋体");
  cal.DayFontSize(9);
  cal.LabelFontSize(10);
  cal.TitleFontSize(12);
  cal.DayBold(1);
  cal.LabelBold(1);
  cal.TitleBold(1);
  cal.TitleColor(0xFFFFFF);
  cal.LabelColor(0x80FFFF);
  cal.DayColor(0xFFFFFF);
  cal.TodayColor(0x00FFFF);
  cal.SundayColor(0x6060FF);
  cal.DrawCalendar();
  if (const std::string why = toolargs::WriteProblem(argv[4]); !why.empty()) {
    std::fprintf(stderr, "calendar-png: %s: cannot be written: %s\n", argv[4], why.c_str());
    return 1;
  }
  cairo_surface_t* view = gdi::CreateCairoView(box.Image());
  const bool ok = view != nullptr && cairo_surface_write_to_png(view, argv[4]) == CAIRO_STATUS_SUCCESS;
  if (view != nullptr) cairo_surface_destroy(view);
  if (!ok) {
    std::fprintf(stderr, "calendar-png: %s: cannot be written\n", argv[4]);
    return 1;
  }
  return 0;
}

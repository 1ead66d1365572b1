// Draws a month calendar with lunar days onto a picture box and writes the
// box as a PNG file, to look at the calendar outside the program.
// Usage: calendar-png YEAR MONTH TODAY OUTPUT.png [WIDTH HEIGHT]
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

#include "effects/clsCalendar.h"
#include "platform/draw/gdi.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: calendar-png YEAR MONTH TODAY OUTPUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  const int w = argc == 7 ? std::atoi(argv[5]) : 320;
  const int h = argc == 7 ? std::atoi(argv[6]) : 300;
  if (w < 40 || h < 40 || w > 4000 || h > 4000) {
    std::fprintf(stderr, "calendar-png: size out of range\n");
    return 2;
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
  cal.CalendarYear(static_cast<int16_t>(std::atoi(argv[1])));
  cal.CalendarMonth(static_cast<int16_t>(std::atoi(argv[2])));
  cal.CalendarDay(static_cast<int16_t>(std::atoi(argv[3])));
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
  cairo_surface_t* view = gdi::CreateCairoView(box.Image());
  const bool ok = view != nullptr && cairo_surface_write_to_png(view, argv[4]) == CAIRO_STATUS_SUCCESS;
  if (view != nullptr) cairo_surface_destroy(view);
  if (!ok) {
    std::fprintf(stderr, "calendar-png: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}

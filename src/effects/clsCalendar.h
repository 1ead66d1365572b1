// A month calendar drawn onto a picture box: a title with the year and the
// month, a row of weekday labels starting on Sunday, and a grid of day
// numbers (today, Sundays and the other days in their own colours), with the
// Chinese lunar day under each number when wanted, and an optional shadow
// made of the whole calendar drawn first in one colour at offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/draw/picturebox.h"

class clsCalendar {
 public:
  // Properties (write-only).
  void ShadowStyle(int16_t v) { m_ShadowStyle = v; }  // 1 eight copies, 2 one to the lower right
  void shadowdepth(int32_t v) { m_ShadowDepth = v; }
  void ChineseDate(bool v) { m_ChineseDate = v; }
  void Left(int32_t v) { m_Left = v; }
  void Top(int32_t v) { m_Top = v; }
  void Width(int32_t v) { m_Width = v; }
  void Height(int32_t v) { m_Height = v; }
  void ShadowColor(uint32_t v) { m_ShadowColor = v; }
  void CalendarDay(int16_t v) { m_Day = v; }
  void CalendarMonth(int16_t v) { m_Month = v; }
  void CalendarYear(int16_t v) { m_Year = v; }
  void TitleFont(const std::string& v) { m_Title.name = v; }
  void TitleColor(uint32_t v) { m_Title.color = v; }
  void TitleFontSize(int32_t v) { m_Title.size = v; }
  void TitleBold(int32_t v) { m_Title.bold = v != 0; }
  void LabelFont(const std::string& v) { m_Label.name = v; }
  void LabelColor(uint32_t v) { m_Label.color = v; }
  void LabelFontSize(int32_t v) { m_Label.size = v; }
  void LabelBold(int32_t v) { m_Label.bold = v != 0; }
  void DayFont(const std::string& v) { m_DayText.name = v; }
  void DayColor(uint32_t v) { m_DayText.color = v; }
  void DayFontSize(int32_t v) { m_DayText.size = v; }
  void DayBold(int32_t v) { m_DayText.bold = v != 0; }
  void TodayColor(uint32_t v) { m_TodayColor = v; }
  void SundayColor(uint32_t v) { m_SundayColor = v; }

  // The picture box drawn on (kept by reference; it must outlive the draw).
  void TargetPicture(toolkit::PictureBox* box) { m_Box = box; }

  // Draws the shadow copies (if any) and then the calendar.
  void DrawCalendar();

  // Called with every text drawn (text, OLE colour, rectangle and the font
  // in use), so callers can inspect the layout without reading pixels.
  using DrawHook = std::function<void(const std::string& text, uint32_t color, const gdi::RECT& rect,
                                      const gdi::Font& font)>;
  void SetDrawHook(DrawHook hook) { m_Hook = std::move(hook); }

  // Days from the first of a month to the first of the next; months 0 and 13
  // roll into the neighbouring years.
  static int DaysInMonth(int month, int year);
  // Weekday of the first of a month, Sunday 0 to Saturday 6.
  static int FirstWeekday(int month, int year);

 private:
  struct TextStyle {
    std::string name;
    uint32_t color = 0;
    int32_t size = 0;
    bool bold = false;
  };
  struct Colors {
    uint32_t title, label, day, today, sunday;
  };
  void DrawMonth(int32_t x, int32_t y, const Colors& colors);
  void UseFont(const std::string& name, int32_t size, bool bold);
  void DrawCentered(const std::string& text, uint32_t color, int32_t l, int32_t t, int32_t r, int32_t b);
  double TextWidthPx(const std::string& text) const;
  double TextHeightPx(const std::string& text) const;

  int32_t m_Left = 0, m_Top = 0, m_Width = 0, m_Height = 0;
  uint32_t m_ShadowColor = 0;
  int16_t m_Day = 0, m_Month = 0, m_Year = 0;
  toolkit::PictureBox* m_Box = nullptr;
  TextStyle m_Title, m_Label, m_DayText;
  uint32_t m_TodayColor = 0, m_SundayColor = 0;
  int16_t m_ShadowStyle = 0;
  int32_t m_ShadowDepth = 0;
  bool m_ChineseDate = false;
  DrawHook m_Hook;
};

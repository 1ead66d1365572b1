// The program's own PNG writer and its property store (text, time stamp,
// background colour, filter choice).
//
// Texts are UTF-8 in and out; PNG text chunks hold Latin-1, so a text or a
// keyword with a character Latin-1 cannot hold fails the cleaning.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

class c32bppDIB;

// Codes of the property store.
namespace PngPropertyId {
constexpr int32_t Title = 1;
constexpr int32_t Author = 2;
constexpr int32_t Description = 4;
constexpr int32_t Copyright = 8;
constexpr int32_t CreationTime = 16;
constexpr int32_t Software = 32;
constexpr int32_t Disclaimer = 64;
constexpr int32_t Warning = 128;
constexpr int32_t Source = 256;
constexpr int32_t Comment = 512;
constexpr int32_t CustomKeyword = 1024;
constexpr int32_t TimeStamp = 2048;
constexpr int32_t BackgroundColor = 4096;
constexpr int32_t FilterChoice = 8192;
}  // namespace PngPropertyId

// A calendar date and time (no time zone). The zero date is
// 30 December 1899, 00:00.
struct PngDate {
  int32_t year = 1899;
  int32_t month = 12;
  int32_t day = 30;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  bool operator==(const PngDate&) const = default;
  bool IsValid() const;
  // "YYYY-MM-DD HH:MM:SS"
  std::string ToText() const;
  // Reads "YYYY-MM-DD", optionally followed by " HH:MM" or " HH:MM:SS".
  static bool FromText(const std::string& text, PngDate& out);
};

class cPNGwriter {
 public:
  // Filter choices (the property value): 0 default, 1..5 one PNG filter type
  // (choice - 1) on every row, 6 adaptive per row.
  static constexpr int32_t kFilterDefault = 0;
  static constexpr int32_t kFilterAdaptive = 6;

  // Values: text properties take a text (numbers and Booleans are turned
  // into text); the time stamp a PngDate or a date text; the background
  // colour and the filter choice an integer. An empty value is refused.
  bool SetProperty(int32_t PropertyID, const std::any& PropertyValue, const std::string& Caption_Misc = "");
  bool RemoveProperty(int32_t PropertyID, const std::string& Caption_Misc = "");
  // Text properties give std::string, the time stamp PngDate, the background
  // colour and the filter choice int32_t; an invalid code an empty value.
  std::any GetProperty(int32_t PropertyID, const std::string& Caption_Misc = "") const;

  // Encodes the surface. With a file name the file is replaced only when the
  // whole datastream was written (the old file stays otherwise); without one
  // outStream receives the datastream (empty on failure).
  bool WritePNG(const c32bppDIB& cHost, const std::string& fileName, std::vector<uint8_t>& outStream);

  // Text cleaning: empty on failure (also for a text that was empty).
  static std::string CleanText(const std::string& text);
  // Keyword cleaning: 0 when the keyword is refused, the standard code of a
  // standard keyword, -1 for a custom one; `cleaned` receives the keyword.
  static int32_t CleanKeyword(const std::string& keyword, std::string& cleaned);

  uint32_t PresentMask() const { return m_Mask; }
  size_t CustomCount() const { return m_Custom.size(); }

 private:
  struct CustomEntry {
    std::string keyword;
    std::string text;
  };
  int32_t FindCustom(const std::string& keyword) const;
  bool BuildDatastream(const c32bppDIB& cHost, std::vector<uint8_t>& out) const;

  uint32_t m_Mask = 0;
  std::string m_Slots[11];
  std::vector<CustomEntry> m_Custom;
  int32_t m_Background = 0;
  int32_t m_Filter = 0;
};

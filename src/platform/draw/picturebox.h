// The picture box model: a picture control's state without any window.
//
// It owns a persistent back buffer (a top-down 32-bit bitmap selected into
// its own device context, alpha kept at 255 by the box's own drawing) and the
// properties drawing code uses: size, scale mode, text cursor, fore and back
// colours, font, printing, text measuring, lines and boxes, and refresh. A
// window widget only shows the buffer; everything here runs without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/draw/gdi.h"

namespace toolkit {

// Scale modes of a picture box.
enum ScaleModeValue : int {
  vbUser = 0,
  vbTwips = 1,
  vbPoints = 2,
  vbPixels = 3,
};

// OLE colour defaults of a new picture box (button face, button text).
constexpr uint32_t kDefaultBackColor = 0x8000000F;
constexpr uint32_t kDefaultForeColor = 0x80000012;

class PictureBox {
 public:
  explicit PictureBox(int32_t widthPixels = 0, int32_t heightPixels = 0);
  ~PictureBox();
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  // Size of the drawing area in pixels. Resizing keeps the pixels that still
  // fit (top-left anchored) and fills new area with the back colour. A size
  // of 0 leaves the box without a buffer (hDC then draws nothing).
  bool SetSize(int32_t widthPixels, int32_t heightPixels);
  int32_t PixelWidth() const { return width_; }
  int32_t PixelHeight() const { return height_; }

  int ScaleMode() const { return scaleMode_; }
  void SetScaleMode(int mode);
  // Interior size in the current scale unit.
  double ScaleWidth() const;
  double ScaleHeight() const;
  // Unit conversions between scale modes (from/to: vbTwips, vbPoints, vbPixels).
  static double ScaleX(double value, int fromMode, int toMode);
  static double ScaleY(double value, int fromMode, int toMode) { return ScaleX(value, fromMode, toMode); }
  // Current unit <-> pixels.
  double ToPixels(double value) const { return ScaleX(value, scaleMode_, vbPixels); }
  double FromPixels(double pixels) const { return ScaleX(pixels, vbPixels, scaleMode_); }

  bool AutoRedraw() const { return autoRedraw_; }
  void SetAutoRedraw(bool on) { autoRedraw_ = on; }

  uint32_t ForeColor() const { return foreColor_; }
  void SetForeColor(uint32_t oleColor);
  uint32_t BackColor() const { return backColor_; }
  // Setting the back colour clears the box to it, as the control does.
  void SetBackColor(uint32_t oleColor);

  const gdi::Font& Font() const { return font_; }
  void SetFont(const gdi::Font& font);
  bool FontTransparent() const { return fontTransparent_; }
  void SetFontTransparent(bool on) { fontTransparent_ = on; }

  // Text cursor in the current scale unit.
  double CurrentX() const { return currentX_; }
  double CurrentY() const { return currentY_; }
  void SetCurrentX(double x) { currentX_ = x; }
  void SetCurrentY(double y) { currentY_ = y; }

  // The persistent picture's device context (font, colours selected) and
  // bitmap. Valid while the box has a buffer.
  gdi::HDC hDC() const { return dc_; }
  gdi::HBITMAP Image() const { return image_; }

  // Fills the buffer with the back colour and homes the text cursor.
  void Cls();
  // Prints text at the cursor (lines split at CR LF or LF); afterwards the
  // cursor is at the start of the next line, or after the text when
  // `keepLine` (a trailing ";").
  void Print(std::string_view utf8, bool keepLine = false);
  // Extent of a text in the current scale unit (height counts its lines).
  double TextWidth(std::string_view utf8) const;
  double TextHeight(std::string_view utf8) const;
  // A line from (x1, y1) to (x2, y2) excluding its end point, or a box
  // (outlined, or filled when `fill`), in the current scale unit. The cursor
  // moves to (x2, y2).
  void Line(double x1, double y1, double x2, double y2, uint32_t oleColor, bool box = false, bool fill = false);
  void PSet(double x, double y, uint32_t oleColor);
  // The colour at a point (0x00BBGGRR), -1 outside the box.
  int64_t Point(double x, double y) const;

  // Asks the view to show the buffer again. The counter lets tests see it.
  void Refresh();
  uint64_t RefreshCount() const { return refreshCount_; }
  void SetRefreshHandler(std::function<void()> handler) { onRefresh_ = std::move(handler); }

 private:
  void ApplyDrawingState();
  void ReleaseBuffer();

  int32_t width_ = 0;
  int32_t height_ = 0;
  int scaleMode_ = vbTwips;
  bool autoRedraw_ = false;
  uint32_t foreColor_ = kDefaultForeColor;
  uint32_t backColor_ = kDefaultBackColor;
  gdi::Font font_;
  bool fontTransparent_ = true;
  double currentX_ = 0;
  double currentY_ = 0;
  gdi::HDC dc_ = nullptr;
  gdi::HBITMAP image_ = nullptr;
  gdi::HBITMAP stock_ = nullptr;
  uint64_t refreshCount_ = 0;
  std::function<void()> onRefresh_;
};

}  // namespace toolkit

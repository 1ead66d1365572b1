// A small 2-D device layer: device-independent bitmaps and device contexts
// over plain pixel memory, with the blits the picture library needs.
//
// A Bitmap is a DIB section: 32 bits (B, G, R, A bytes) or 24 bits (B, G, R)
// per pixel, rows padded to a multiple of 4 bytes, stored bottom-up (the
// first row in memory is the bottom row) or top-down. A DeviceContext is a
// drawing target with one bitmap selected into it plus the drawing state
// (stretch mode, text colour, font ...). Handles are plain pointers; every
// live handle is registered so that a stale or foreign handle is refused
// instead of being dereferenced.
//
// Geometry follows the classic device rules: x grows right, y grows down from
// the top-left corner, rectangles exclude their right and bottom edges, empty
// rectangles draw nothing, and drawing outside the selected bitmap is clipped.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/picture_admission.h"
#include "platform/draw/pixel_view.h"

namespace gdi {

// An OLE colour: 0x00BBGGRR (red in the low byte).
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct POINT {
  int32_t x = 0, y = 0;
};

struct SIZE {
  int32_t cx = 0, cy = 0;
};

// Largest pixel buffer a bitmap may have (bytes): the most a picture may
// take (admission::kMaxPictureBytes), so that every picture the readers
// admit has its bitmap. A bitmap is bounded by its bytes alone: a strip of
// any length whose buffer fits is a bitmap (its row bytes then fit 31 bits
// too).
constexpr int64_t kMaxBitmapBytes = static_cast<int64_t>(admission::kMaxPictureBytes);
// Largest side of the square canvas a rotated drawing makes and of a
// gradient fill: the drawing helpers' own bound, not a bitmap's.
constexpr int32_t kMaxBitmapSide = 1 << 16;

// Cutting a copied block: when `at` (one corner's coordinate) lies below 0,
// the block loses that many pixels of `size` and the other corner's
// coordinate `other` moves with it, so every pixel that is still copied
// keeps its place.
inline void CutAtZero(int64_t& at, int64_t& other, int64_t& size) {
  if (at >= 0) return;
  other -= at;
  size += at;
  at = 0;
}

struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;  // always positive
  int bitsPerPixel = 32;
  bool bottomUp = true;
  int32_t stride = 0;  // bytes per row
  uint8_t* bits = nullptr;  // first row in memory
  size_t mapped = 0;        // length of the system mapping that holds bits (0: heap)
  bool stock = false;       // the 1 x 1 bitmap a new device context starts with

  // Row y counted from the top of the picture.
  uint8_t* RowTop(int32_t y) const {
    return bits + static_cast<ptrdiff_t>(bottomUp ? (height - 1 - y) : y) * stride;
  }
  // The bytes from one row to the row below it: negative for a bottom-up
  // bitmap, whose rows run backwards through memory.
  ptrdiff_t RowStep() const { return bottomUp ? -static_cast<ptrdiff_t>(stride) : stride; }
  // The pixels of a 32-bit bitmap, top row first.
  PixelView View() const { return {RowTop(0), width, height, RowStep()}; }
  size_t ByteSize() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
};
using HBITMAP = Bitmap*;

// Row length in bytes of a DIB row padded to 4 bytes.
int64_t DibRowBytes(int bitsPerPixel, int64_t width);

// Creates a DIB section with zeroed pixels. A positive height makes it
// bottom-up, a negative one top-down (the BITMAPINFOHEADER convention).
// Returns nullptr for a width <= 0, a height of 0, a size beyond the limits
// above, an unsupported depth (24 and 32 are supported) or when memory runs out.
HBITMAP CreateDIBSection(int32_t width, int32_t height, int bitsPerPixel = 32);
// Releases a bitmap. False for an unknown handle, a stock bitmap, or a
// bitmap still selected into a device context (it then stays alive).
bool DeleteObject(HBITMAP bitmap);
bool IsBitmap(HBITMAP bitmap);
size_t LiveBitmapCount();

struct Font {
  std::string name = "宋体";
  double size = 9.0;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  int32_t weight() const { return bold ? 700 : 400; }
  bool operator==(const Font&) const = default;
};

struct DeviceContext;
using HDC = DeviceContext*;

// Creates a memory device context with the stock 1 x 1 bitmap selected.
// The argument (a reference device) is accepted and ignored.
HDC CreateCompatibleDC(HDC reference = nullptr);
// Deletes a memory device context. False for an unknown handle.
bool DeleteDC(HDC dc);
bool IsDC(HDC dc);
size_t LiveDCCount();

// Selects a bitmap, returning the previously selected one (the stock bitmap
// at first). nullptr when a handle is invalid or the bitmap is already
// selected into another device context.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
HBITMAP GetCurrentBitmap(HDC dc);

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
// Returns the previous mode, 0 on failure.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint8_t AC_SRC_OVER = 0;
constexpr uint8_t AC_SRC_ALPHA = 1;
struct BLENDFUNCTION {
  uint8_t BlendOp = AC_SRC_OVER;
  uint8_t BlendFlags = 0;
  uint8_t SourceConstantAlpha = 255;
  uint8_t AlphaFormat = 0;
};

// The blits. Both rectangles are in their own context's coordinates (each
// context's viewport origin applies); what falls outside the destination
// bitmap is not drawn.
//
// Copies a rectangle (SRCCOPY only). 32-bit to 32-bit copies all four bytes;
// a 24-bit side keeps the destination's alpha byte. Negative sizes are
// refused; source pixels outside the source bitmap are not copied.
bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy,
            uint32_t rop = SRCCOPY);
// Stretches a source rectangle onto a destination rectangle using the
// destination's stretch mode. Destination pixel i of |w| (i counted from the
// rectangle's left edge, or from its right edge along a mirrored axis) reads
// source column i x |sw| \ |w| of the rectangle; rows alike. In HALFTONE mode
// a scaled blit instead averages (rounded) the source pixels the destination
// pixel covers: columns i x |sw| \ |w| up to the ceiling of (i + 1) x |sw| / |w|.
// A negative size on either side mirrors that axis; source positions outside
// the bitmap take its edge pixels.
bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t rop = SRCCOPY);
// Blends a source rectangle over a destination rectangle (sampling as
// StretchBlt does). With AC_SRC_ALPHA the source is premultiplied with
// per-pixel alpha: s' = round(s x constant / 255), d = min(255, s' +
// round(d x (255 - alpha') / 255)) for every byte the destination has.
// Without it: d = round((s x constant + d x (255 - constant)) / 255), a 24-bit
// source counting as alpha 255. Refused (false) for negative sizes, a source
// rectangle outside the source bitmap, or a 24-bit source with AC_SRC_ALPHA.
bool AlphaBlend(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, BLENDFUNCTION blend);
// Averages a 32-bit picture in memory into a bitmap as a HALFTONE
// StretchBlt of the whole picture onto the whole bitmap does (all four
// bytes, whatever the view's `alpha` says). False for an empty picture,
// rows that overlap, a bitmap that is not 32-bit, more than
// kMaxAveragedPixels source pixels to one bitmap pixel, or when memory runs
// out.
constexpr int64_t kMaxAveragedPixels = int64_t{1} << 16;
bool AverageInto(const PixelView& picture, HBITMAP out);

// The header of a device-independent pixel block (BITMAPINFOHEADER).
struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // > 0 bottom-up, < 0 top-down
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 32;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// Writes a 24- or 32-bit pixel block (described by `info`, `bits` holding
// DibRowBytes x |biHeight| bytes) to the device at (xDest, yDest). The block
// rectangle (xSrc, ySrc, w, h) counts ySrc from the block's bottom row, as the
// classic call does; this implementation takes the common case of the whole
// block (xSrc = ySrc = 0, startScan = 0, lines = |biHeight|). Returns the
// number of lines written, 0 on failure.
int SetDIBitsToDevice(HDC dc, int32_t xDest, int32_t yDest, uint32_t w, uint32_t h, int32_t xSrc, int32_t ySrc,
                      uint32_t startScan, uint32_t lines, const void* bits, const BITMAPINFOHEADER& info);
// Reads rows of a bitmap into a 24- or 32-bit pixel block in the layout of
// `info` (biHeight > 0: bottom-up block, scan line 0 = bottom row). With bits
// null only fills in `info` (size, depth 32, image size). Returns the number
// of lines copied, 0 on failure. The bitmap must not be a stock bitmap.
int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t lines, void* bits, BITMAPINFOHEADER& info);
// Writes rows of a pixel block into a bitmap (the reverse of GetDIBits).
int SetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t lines, const void* bits,
              const BITMAPINFOHEADER& info);

// Solid fills (alpha byte set to 255 on 32-bit bitmaps).
bool FillRect(HDC dc, const RECT& rect, COLORREF color);

// A one-pixel solid line from (x1, y1) to (x2, y2), end point excluded.
bool LineSegment(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, COLORREF color);
// One pixel (alpha 255 on 32-bit bitmaps); false outside the bitmap.
bool SetPixelV(HDC dc, int32_t x, int32_t y, COLORREF color);
// The colour of a pixel, 0xFFFFFFFF (CLR_INVALID) outside the bitmap.
COLORREF GetPixel(HDC dc, int32_t x, int32_t y);
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Drawing state used by text output.
COLORREF SetTextColor(HDC dc, COLORREF color);  // returns the previous colour
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
// Selects a font (by value) and returns the previous one.
Font SelectFont(HDC dc, const Font& font);
Font GetCurrentFont(HDC dc);

// Device origin offset: drawing coordinates are shifted by it before they
// reach the bitmap (a viewport origin).
POINT SetViewportOrg(HDC dc, int32_t x, int32_t y);
POINT GetViewportOrg(HDC dc);

// The largest side of a picture Cairo draws with or onto. Its images may be
// 32767 pixels a side, but its pixel library composites no image of that
// side: neither a scaled source nor a target drawn up to its last pixel.
constexpr int32_t kMaxCairoSide = 32766;
// A Cairo image surface over a 32-bit bitmap's memory, top row first
// (a bottom-up bitmap is addressed through a negative stride). The view does
// not own the memory: destroy it before the bitmap is deleted or replaced.
// nullptr for anything but a 32-bit bitmap or a side over kMaxCairoSide.
cairo_surface_t* CreateCairoView(HBITMAP bitmap);
// A Cairo context on the bitmap selected into a device context, with the
// viewport origin applied. nullptr when nothing usable is selected.
cairo_t* CreateCairoContext(HDC dc);

}  // namespace gdi

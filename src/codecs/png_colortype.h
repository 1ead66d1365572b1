// Colour type choice and pixel conversion for the PNG writer, and the sorted
// colour search shared with the TGA writer's bit reduction.
//
// A pixel value is a pixel's four bytes (B, G, R, A) read as one
// little-endian signed 32-bit number: alpha in the top byte, then red, green,
// blue. Values with alpha 128 or more are negative and sort first.
#pragma once

#include <cstdint>
#include <vector>

class c32bppDIB;

namespace pngcolor {

// Binary search in list[1..count] (ascending signed values; list points at
// entry 1). Found: notFound false and index its position. Not found:
// notFound true and index the insertion point (1-based). count 0 gives
// index 1.
void FindColorIndex(const int32_t* list, int32_t value, int32_t count, bool& notFound, int32_t& index);

// The pixel value of 4 stored bytes.
inline int32_t PixelValue(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// What the writer gets from the conversion.
struct PngImage {
  uint8_t ColorType = 0;             // 3 palette, 0 grey, 2 truecolour, 6 truecolour + alpha
  int32_t Key = -1;                  // see the writer's tRNS chunk
  std::vector<uint8_t> Palette;      // R, G, B per entry (colour type 3)
  std::vector<uint8_t> AlphaList;    // alphas of the leading non-opaque palette entries
  std::vector<uint8_t> ImageBytes;   // rows bottom-up at Stride bytes
  int64_t Stride = 0;                // bytes from one stored row to the next
  int32_t BytesPerPixel = 1;         // in a PNG row
  int64_t RowBytes = 0;              // of a PNG row
};

// The palette attempt: true when the picture was converted to colour type
// 3 or 0 (at most 256 distinct pixel values). With Alpha false every pixel
// counts as opaque, whatever its fourth byte holds.
bool TryPaletteImage(const c32bppDIB& host, bool Alpha, PngImage& out);
// The truecolour conversion to colour type 2 or 6.
void BuildTrueColorImage(const c32bppDIB& host, bool Alpha, PngImage& out);

}  // namespace pngcolor

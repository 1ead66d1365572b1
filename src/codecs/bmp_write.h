// The BMP files the program writes itself: their 54 header bytes, and a
// 24-bit file written straight from a bitmap's rows.
#pragma once

#include <cstdint>

#include "platform/draw/gdi.h"

namespace bmpwrite {

constexpr uint32_t kHeadersSize = 54;
// Both resolutions of a file stamped at 300 dots per inch, in pixels a
// metre: 300 x 39.37 inches a metre, the integer part.
constexpr uint32_t kPixelsPerMetreAt300Dpi = 11811;

// Writes the file header and the 40-byte information header (pixels at 54,
// rows bottom-up for a positive height, no compression, both resolutions
// `pixelsPerMetre`, 0 for none) into out[0..53]; out must hold at least 54
// bytes.
void PutHeaders(uint8_t* out, int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t imageSize,
                uint32_t pixelsPerMetre = 0);

// The size of the pixel rows of a 24-bit BMP of the bitmap (3 bytes a pixel,
// each row padded to 4 bytes); 0 for a bitmap without pixels, of another
// depth than 24 or 32 bits, with rows shorter than its width, or one whose
// file would not fit the format's 32-bit sizes.
uint32_t ImageSize24(const gdi::Bitmap& bitmap);

// Writes a 24-bit BMP file of the bitmap to the descriptor: the headers
// (both resolutions `pixelsPerMetre`), then the blue, green and red bytes of
// every pixel as stored (a fourth byte is left out), rows bottom-up, each
// padded to 4 bytes with zeros, converted a few rows at a time from where
// they are. `imageSize` is ImageSize24 of the bitmap. False (errno says
// why) when a write fails; the buffer of rows may throw std::bad_alloc.
bool WriteFile24(const gdi::Bitmap& bitmap, uint32_t imageSize, uint32_t pixelsPerMetre, int fd);

}  // namespace bmpwrite

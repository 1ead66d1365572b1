// Texture pictures of the drawing primitives.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/draw/gdi.h"

namespace GDIPlusAPI::texture {

// Decodes a picture file into a premultiplied ARGB32 image turned by a
// rotate-flip code (0 none, 1 90 degrees clockwise, 2 180, 3 270, 4 mirrored
// left to right, 5 to 7 the turns 1 to 3 followed by that mirror; any other
// code leaves the picture as it is). nullptr when the file does not decode
// or its picture is larger than gdi::kMaxCairoSide a side.
cairo_surface_t* LoadTexture(const std::string& path, int32_t rotateFlip);

// The pixels of a 32-bit bitmap as an opaque texture (their fourth byte
// unread) turned by a rotate-flip code: without a turn an image over the
// bitmap's own memory, which must outlive it; nullptr for a bitmap of
// another depth or larger than gdi::kMaxCairoSide a side.
cairo_surface_t* TextureOfBitmap(gdi::HBITMAP bitmap, int32_t rotateFlip);

}  // namespace GDIPlusAPI::texture

namespace GDIPlusAPI::texture {

// The rotate-flip of 32-bit pixels (top row first, rows of width pixels):
// `out` receives the turned picture and its size.
void RotateFlipPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t rotateFlip, uint32_t* out,
                      int32_t& outWidth, int32_t& outHeight);
// The same over rows `stride` bytes apart (negative for rows that run
// backwards through memory), into rows `outStride` bytes apart.
void RotateFlipRows(const uint8_t* topRow, ptrdiff_t stride, int32_t width, int32_t height, int32_t rotateFlip,
                    uint8_t* out, ptrdiff_t outStride, int32_t& outWidth, int32_t& outHeight);

}  // namespace GDIPlusAPI::texture

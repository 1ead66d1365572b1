// Texture pictures of the drawing primitives.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace GDIPlusAPI::texture {

// Decodes a picture file into a premultiplied ARGB32 image turned by a
// rotate-flip code (0 none, 1 90 degrees clockwise, 2 180, 3 270, 4 mirrored
// left to right, 5 to 7 the turns 1 to 3 followed by that mirror; any other
// code leaves the picture as it is). nullptr when the file does not decode.
cairo_surface_t* LoadTexture(const std::string& path, int32_t rotateFlip);

}  // namespace GDIPlusAPI::texture

namespace GDIPlusAPI::texture {

// The rotate-flip of 32-bit pixels (top row first, rows of width pixels):
// `out` receives the turned picture and its size.
void RotateFlipPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t rotateFlip, uint32_t* out,
                      int32_t& outWidth, int32_t& outHeight);

}  // namespace GDIPlusAPI::texture

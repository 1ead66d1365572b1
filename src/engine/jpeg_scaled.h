// A JPEG decoded straight into a surface at a fraction of its size, for
// sources shown much smaller than they are (the platform decoder's scaled
// decode; its header probe is imageio::JpegHeaderSize).
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/c32bppDIB.h"

namespace engine {

// Decodes a JPEG at 1/denominator of its size (1, 2, 4 or 8; each side
// rounded up) into `out` as an opaque surface. Grey, YCbCr and RGB files
// only; false (and `out` left empty) for anything else, a damaged file or a
// picture the readers' admission refuses, or when the memory for the picture
// or the decoder cannot be had (`outOfMemory`, when given, then says so; it
// is false after every other failure). A body cut short decodes with its
// missing rows filled, as the full-size decoder does.
bool DecodeJpegScaled(const uint8_t* data, size_t size, int denominator, c32bppDIB& out,
                      bool* outOfMemory = nullptr);

}  // namespace engine

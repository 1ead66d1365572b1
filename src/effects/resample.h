// High-quality resampling of premultiplied 32-bit pixels: a separable cubic
// convolution (Keys' kernel, a = -0.5) that widens with the reduction when a
// picture is made smaller, so every source pixel contributes; edges repeat
// the outermost pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resample {

// Scales `src` (srcWidth x srcHeight, B, G, R, A premultiplied, top row first,
// rows `srcStride` bytes apart) to `dst` (dstWidth x dstHeight, same layout).
// False for empty sizes or when memory runs out.
bool Bicubic(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, ptrdiff_t srcStride, uint8_t* dst,
             int32_t dstWidth, int32_t dstHeight, ptrdiff_t dstStride);

}  // namespace resample

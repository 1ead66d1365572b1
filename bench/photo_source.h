// A photo-like picture (smooth gradients with some texture), written as a
// JPEG at quality 90, the source of the composition benchmarks (4000 x 3000
// unless another size is asked for).
#pragma once

#include <cstdint>
#include <string>

#include "image/c32bppDIB.h"

inline void WritePhotoLikeJpeg(const std::string& path, int32_t width = 4000, int32_t height = 3000) {
  c32bppDIB s;
  s.InitializeDIB(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = s.RowTop(y);
    for (int32_t x = 0; x < width; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>((x / 16 + y / 12) & 0xFF);
      row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / height);
      row[x * 4 + 2] = static_cast<uint8_t>(x * 255 / width ^ ((x * y) >> 12 & 15));
      row[x * 4 + 3] = 255;
    }
  }
  s.SaveToFile_JPG(path, 90, false);
}

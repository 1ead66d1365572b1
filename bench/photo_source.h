// A photo-like 4000 x 3000 picture (smooth gradients with some texture),
// written as a JPEG, the source of the composition benchmarks.
#pragma once

#include <cstdint>
#include <string>

#include "image/c32bppDIB.h"

inline void WritePhotoLikeJpeg(const std::string& path) {
  c32bppDIB s;
  s.InitializeDIB(4000, 3000);
  for (int y = 0; y < 3000; ++y) {
    uint8_t* row = s.RowTop(y);
    for (int x = 0; x < 4000; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>((x / 16 + y / 12) & 0xFF);
      row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / 3000);
      row[x * 4 + 2] = static_cast<uint8_t>(x * 255 / 4000 ^ ((x * y) >> 12 & 15));
      row[x * 4 + 3] = 255;
    }
  }
  s.SaveToFile_JPG(path, 90, false);
}

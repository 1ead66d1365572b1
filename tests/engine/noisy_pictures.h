// Pictures whose files are about as large as their pixels, made by the
// tests: noise no compressor shrinks, and an icon file holding one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "support/testutil.h"

namespace enginetest {

// An opaque surface of w x h whose pixels hold no pattern a compressor finds
// (so that every format's file is about as large as its pixels).
inline bool NoisySurface(c32bppDIB& s, int32_t w, int32_t h) {
  if (!s.InitializeDIB(w, h)) return false;
  uint32_t state = 12345;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = s.RowTop(y);
    for (int32_t x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x * 4 + 0] = static_cast<uint8_t>(state >> 24);
      row[x * 4 + 1] = static_cast<uint8_t>(state >> 16);
      row[x * 4 + 2] = static_cast<uint8_t>(state >> 8);
      row[x * 4 + 3] = 255;
    }
  }
  return true;
}

// An icon file of one entry that holds a PNG of the surface (an entry of
// 256 pixels and more gives 0 for its side).
inline bool WriteIcon(const std::string& path, c32bppDIB& s) {
  std::vector<uint8_t> png;
  if (!s.SaveToStream_PNG(png)) return false;
  std::vector<uint8_t> file = {0, 0, 1, 0, 1, 0};
  const auto put16 = [&file](uint32_t v) {
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  };
  file.push_back(static_cast<uint8_t>(s.Width() >= 256 ? 0 : s.Width()));
  file.push_back(static_cast<uint8_t>(s.Height() >= 256 ? 0 : s.Height()));
  file.push_back(0);
  file.push_back(0);
  put16(1);
  put16(32);
  put16(static_cast<uint32_t>(png.size()) & 0xFFFF);
  put16(static_cast<uint32_t>(png.size()) >> 16);
  put16(22);
  put16(0);
  file.insert(file.end(), png.begin(), png.end());
  return testutil::WriteFile(path, file);
}

}  // namespace enginetest

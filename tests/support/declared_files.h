// Small picture files whose headers declare what a test or a benchmark
// needs, over as much data as it asks for: a BMP, a TIFF of one strip, a
// run-length TGA and a PNG over the start of a zlib stream. Header-only, so
// that the benchmarks, which link no test support, make the same files.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace declared {

using Bytes = std::vector<uint8_t>;

inline void Le16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Be32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BMP with the 40-byte header declaring w x h pixels of `bits` bits and
// `compression` (a grey palette for 8 bits or fewer), then `data`.
inline Bytes Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& data) {
  const uint32_t entries = bits <= 8 ? (1u << bits) : 0;
  Bytes b = {'B', 'M'};
  Le32(b, static_cast<uint32_t>(54 + entries * 4 + data.size()));
  Le32(b, 0);
  Le32(b, 54 + entries * 4);
  Le32(b, 40);
  Le32(b, static_cast<uint32_t>(w));
  Le32(b, static_cast<uint32_t>(h));
  Le16(b, 1);
  Le16(b, bits);
  Le32(b, compression);
  for (int i = 0; i < 5; ++i) Le32(b, 0);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t v = static_cast<uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
    b.insert(b.end(), {v, v, v, 0});
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A little-endian TIFF of one strip declaring w x h pixels of `bits` bits
// (grey, or bilevel for 1 bit) compressed with `compression`, over `data`;
// or, `tiled`, of one tile covering the picture (its sides rounded up to 16).
inline Bytes Tiff(uint32_t w, uint32_t h, uint16_t bits, uint16_t compression, const Bytes& data,
                  bool tiled = false) {
  Bytes t = {'I', 'I', 42, 0};
  Le32(t, 8);
  const uint16_t entries = tiled ? 9 : 8;
  Le16(t, entries);
  const uint32_t dataAt = 8 + 2 + entries * 12u + 4;
  const auto entry = [&t](uint16_t tag, uint16_t type, uint32_t value) {
    Le16(t, tag);
    Le16(t, type);
    Le32(t, 1);
    Le32(t, value);
  };
  entry(256, 4, w);
  entry(257, 4, h);
  entry(258, 3, bits);
  entry(259, 3, compression);
  entry(262, 3, bits == 1 ? 0 : 1);
  if (tiled) {
    entry(322, 4, (w + 15) / 16 * 16);
    entry(323, 4, (h + 15) / 16 * 16);
    entry(324, 4, dataAt);
    entry(325, 4, static_cast<uint32_t>(data.size()));
  } else {
    entry(273, 4, dataAt);
    entry(278, 4, h);
    entry(279, 4, static_cast<uint32_t>(data.size()));
  }
  Le32(t, 0);
  t.insert(t.end(), data.begin(), data.end());
  return t;
}

// A run-length grey TGA declaring w x h pixels over `packets` packets of 128.
inline Bytes Tga(uint16_t w, uint16_t h, size_t packets) {
  Bytes t = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Le16(t, w);
  Le16(t, h);
  t.insert(t.end(), {8, 0});
  for (size_t i = 0; i < packets; ++i) t.insert(t.end(), {0xFF, 0x80});
  return t;
}

// A PNG chunk of `type` holding `data`, with its check sum.
inline void PngChunk(Bytes& png, const char* type, const Bytes& data) {
  Be32(png, static_cast<uint32_t>(data.size()));
  const size_t at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Be32(png, static_cast<uint32_t>(crc32(0, png.data() + at, static_cast<uInt>(png.size() - at))));
}

// A grey 8-bit PNG declaring w x h over `dataBytes` bytes of a zlib stream
// of zeros (the start of a valid stream, whatever its length).
inline Bytes Png(uint32_t w, uint32_t h, size_t dataBytes) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  PngChunk(png, "IHDR", ihdr);
  Bytes zeros(dataBytes * 4, 0), z(compressBound(static_cast<uLong>(zeros.size())));
  uLongf n = z.size();
  compress2(z.data(), &n, zeros.data(), static_cast<uLong>(zeros.size()), 9);
  z.resize(std::min<size_t>(n, dataBytes));
  PngChunk(png, "IDAT", z);
  PngChunk(png, "IEND", {});
  return png;
}

}  // namespace declared

// Fixtures of the writer tests: surfaces made from straight colours, outside
// decoders, and a small PNG chunk reader.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "support/testutil.h"

namespace writerfix {

struct Rgba {
  uint8_t r, g, b, a;
};

// A surface whose pixel (x, y from the top) is `f(x, y)` in straight colour,
// premultiplied on the way in; `alpha` becomes the surface's Alpha.
inline void Fill(c32bppDIB& s, int32_t w, int32_t h, const std::function<Rgba(int, int)>& f, bool alpha) {
  ASSERT_TRUE(s.InitializeDIB(w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba c = f(x, y);
      s.SetPixel(x, y, c.r | (c.g << 8) | (c.b << 16), c.a);
    }
  }
  s.SetAlpha(alpha);
}

// The surface as straight RGBA, top row first (what a decoder should give).
inline std::vector<Rgba> Straight(const c32bppDIB& s) {
  std::vector<Rgba> out;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      int32_t a = 0;
      const int32_t c = s.GetPixel(x, y, &a);
      if (!s.Alpha()) a = 255;
      out.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                     static_cast<uint8_t>(a)});
    }
  }
  return out;
}

// Decodes a picture file with ImageMagick into RGBA, top row first. Its TGA
// reader keeps bottom-up rows in file order and records the orientation;
// -auto-orient applies it.
inline bool DecodeWithMagick(const std::string& path, int& w, int& h, std::vector<Rgba>& out,
                             const std::string& format = "") {
  const std::string pam = path + ".decoded.pam";
  const std::string in = format.empty() ? path : format + ":" + path;
  std::string log;
  if (testutil::Run("convert " + testutil::ShellQuote(in) + " -auto-orient -alpha set -type TrueColorAlpha -depth 8 pam:" + testutil::ShellQuote(pam) +
                        " 2>&1",
                    &log) != 0) {
    ADD_FAILURE() << "convert: " << log;
    return false;
  }
  testutil::NetPbm pbm;
  if (!testutil::ReadNetPbm(pam, pbm) || pbm.depth != 4) return false;
  w = pbm.width;
  h = pbm.height;
  out.clear();
  for (size_t i = 0; i + 3 < pbm.samples.size(); i += 4) {
    out.push_back({pbm.samples[i], pbm.samples[i + 1], pbm.samples[i + 2], pbm.samples[i + 3]});
  }
  return true;
}

// Compares decoded pixels with the expected straight pixels: colour is
// compared only where the pixel is not fully transparent.
inline void ExpectSamePixels(const std::vector<Rgba>& expected, const std::vector<Rgba>& got,
                             const std::string& what) {
  ASSERT_EQ(expected.size(), got.size()) << what;
  int reported = 0;
  for (size_t i = 0; i < expected.size() && reported < 5; ++i) {
    const Rgba& e = expected[i];
    const Rgba& g = got[i];
    const bool same = e.a == g.a && (e.a == 0 || (e.r == g.r && e.g == g.g && e.b == g.b));
    if (!same) {
      ADD_FAILURE() << what << ": pixel " << i << " expected " << int(e.r) << "," << int(e.g) << "," << int(e.b)
                    << "," << int(e.a) << " got " << int(g.r) << "," << int(g.g) << "," << int(g.b) << ","
                    << int(g.a);
      ++reported;
    }
  }
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

inline uint32_t BE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Splits a PNG datastream into chunks, checking the signature and every CRC.
inline bool ReadChunks(const std::vector<uint8_t>& png, std::vector<Chunk>& chunks) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  chunks.clear();
  if (png.size() < 8 || std::memcmp(png.data(), kSig, 8) != 0) return false;
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t len = BE32(png.data() + pos);
    if (pos + 12 + len > png.size()) return false;
    const uint32_t crc = BE32(png.data() + pos + 8 + len);
    if (crc32(0, png.data() + pos + 4, len + 4) != crc) return false;
    chunks.push_back({std::string(reinterpret_cast<const char*>(png.data() + pos + 4), 4),
                      std::vector<uint8_t>(png.data() + pos + 8, png.data() + pos + 8 + len)});
    pos += 12 + len;
  }
  return pos == png.size();
}

inline std::string ChunkTypes(const std::vector<Chunk>& chunks) {
  std::string s;
  for (const auto& c : chunks) s += (s.empty() ? "" : " ") + c.type;
  return s;
}

inline const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const auto& c : chunks) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

// The decompressed IDAT data (filter bytes included).
inline std::vector<uint8_t> Inflate(const std::vector<Chunk>& chunks, size_t expectedSize) {
  std::vector<uint8_t> z;
  for (const auto& c : chunks) {
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  }
  std::vector<uint8_t> out(expectedSize + 16);
  uLongf len = out.size();
  if (uncompress(out.data(), &len, z.data(), z.size()) != Z_OK) return {};
  out.resize(len);
  return out;
}

}  // namespace writerfix

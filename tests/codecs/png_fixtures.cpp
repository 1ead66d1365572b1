/*
 * Builds PNG files for reader tests and the pixels those files must decode to. Pattern and Noise
 * fill a Picture with samples. ScanLines packs and filters each row of each interlace pass, Zlib
 * compresses the result, and Chunk, IHDR and Signature frame it, all joined by Encode. Expected
 * gives the premultiplied BGRA surface, top row first, that a decoder should produce, and TopDown
 * reorders a decoded c32bppDIB into the same order. PathScope saves the platform-decoder and zlib
 * switches, sets them for one path, and puts the saved values back when it is destroyed.
 */
#include "png_fixtures.h"

#include <zlib.h>

#include <cstdlib>

#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/draw/gdiplus_session.h"

namespace pngfix {

// Colour types 0 and 3, and any unknown value, count as one channel.
int Channels(uint8_t colorType) {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

Picture Noise(int width, int height, uint32_t seed) {
  Picture p;
  p.width = width, p.height = height, p.colorType = 2, p.depth = 8;
  const size_t samples = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  p.samples.reserve(samples);
  for (size_t i = 0; i < samples; ++i) {
    // Each step keeps only the top byte of the 32-bit state, so every sample lies in 0..255
    // whatever the seed.
    seed = seed * 1664525u + 1013904223u;
    p.samples.push_back(static_cast<uint16_t>(seed >> 24));
  }
  return p;
}

Picture Pattern(int width, int height, uint8_t colorType, uint8_t depth, uint8_t interlace, int paletteEntries) {
  Picture p;
  p.width = width;
  p.height = height;
  p.colorType = colorType;
  p.depth = depth;
  p.interlace = interlace;
  const int channels = Channels(colorType);
  // Depth 8 gives 255 and depth 1 gives 1; samples are masked with this so each stays below
  // 2^depth.
  const uint32_t top = depth == 16 ? 0xFFFFu : (1u << depth) - 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        uint32_t v;
        if (colorType == 3) {
          // Palette index from position: x=2, y=1 with 4 entries gives (6+5+2)%4 = 1.
          v = static_cast<uint32_t>(x * 3 + y * 5 + x * y) % static_cast<uint32_t>(paletteEntries);
        } else {
          // Smooth ramps mixed with a hash, so every filter predicts badly
          // somewhere and well somewhere else.
          const uint32_t ramp = static_cast<uint32_t>(x * 37 + y * 11 + c * 53) * 2654435761u;
          // Two of every three (x+y+c) steps take the linear ramp and one takes the hashed ramp;
          // the top bits are cut off at the next line.
          v = ((x + y + c) % 3 == 0) ? (ramp >> 7) : static_cast<uint32_t>(x * 900 + y * 300 + c * 7000);
          v &= top;
          // Some fully transparent and some fully opaque pixels.
          if (c == channels - 1 && (colorType == 4 || colorType == 6)) {
            if ((x + 2 * y) % 7 == 0) v = 0;
            // This runs after the transparent case, so a pixel meeting both (x=3, y=2) ends up
            // opaque.
            if ((x * y) % 5 == 1) v = top;
          }
        }
        p.samples.push_back(static_cast<uint16_t>(v));
      }
    }
  }
  if (colorType == 3) {
    for (int i = 0; i < paletteEntries; ++i) {
      // The casts wrap each colour byte modulo 256.
      p.plte.push_back(static_cast<uint8_t>(i * 97 + 13));
      p.plte.push_back(static_cast<uint8_t>(255 - i * 31));
      p.plte.push_back(static_cast<uint8_t>(i * 7 + 200));
    }
  }
  return p;
}

FilterChoice Cycle() {
  // For example, pass 1, row 0 gives filter 1, and pass 3, row 4 gives (3+4)%5 = 2.
  return [](int pass, int row) { return static_cast<uint8_t>((pass + row) % 5); };
}

namespace {

struct Geometry {
  // Where a pass starts, and how far it steps between the rows and columns it takes.
  int startRow, startColumn, rowStep, columnStep;
};
// The seven interlace passes; index 0 stands for a non-interlaced picture.
constexpr Geometry kPasses[8] = {{0, 0, 1, 1}, {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4},
                                 {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// On ties the left neighbour a wins, then the upper neighbour b.
int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Packs one row of samples at the picture's depth.
std::vector<uint8_t> PackRow(const Picture& p, const std::vector<int>& xs, int y) {
  const int channels = Channels(p.colorType);
  std::vector<uint8_t> row;
  // At depth 8 and above every channel is written as a whole byte, high byte first at depth 16.
  if (p.depth >= 8) {
    for (int x : xs) {
      for (int c = 0; c < channels; ++c) {
        const uint16_t v = p.samples[(static_cast<size_t>(y) * p.width + x) * channels + c];
        if (p.depth == 16) row.push_back(static_cast<uint8_t>(v >> 8));
        row.push_back(static_cast<uint8_t>(v));
      }
    }
    return row;
  }
  // Below depth 8 only one sample per pixel is read. Samples fill each byte from the high bits
  // down: at depth 2 the shifts are 6, 4, 2, 0.
  int used = 0;
  uint8_t acc = 0;
  for (int x : xs) {
    const uint16_t v = p.samples[static_cast<size_t>(y) * p.width + x];
    acc = static_cast<uint8_t>(acc | (v << (8 - p.depth - used)));
    used += p.depth;
    if (used == 8) {
      row.push_back(acc);
      acc = 0;
      used = 0;
    }
  }
  // A part-filled last byte keeps zero low bits as padding.
  if (used != 0) row.push_back(acc);
  return row;
}

}  // namespace

std::vector<uint8_t> ScanLines(const Picture& p, const FilterChoice& filter) {
  const int bpp = Channels(p.colorType) * p.depth;
  // Bytes per complete pixel, at least 1. For example, RGBA at depth 16 is 64 bits, so 8 bytes.
  const size_t unit = bpp >= 8 ? static_cast<size_t>(bpp / 8) : 1;
  std::vector<uint8_t> out;
  const int firstPass = p.interlace ? 1 : 0, lastPass = p.interlace ? 7 : 0;
  for (int pass = firstPass; pass <= lastPass; ++pass) {
    const Geometry g = kPasses[pass];
    std::vector<int> xs;
    for (int x = g.startColumn; x < p.width; x += g.columnStep) xs.push_back(x);
    // A pass with no columns writes nothing, not even filter bytes. Pass 2 starts at column 4, so
    // it is empty for pictures up to 4 wide.
    if (xs.empty()) continue;
    // Cleared for every pass, so each pass's first row predicts with b=c=0.
    std::vector<uint8_t> previous;
    int row = 0;
    for (int y = g.startRow; y < p.height; y += g.rowStep, ++row) {
      const std::vector<uint8_t> raw = PackRow(p, xs, y);
      // The non-interlaced pass is reported to the chooser as 8.
      const uint8_t type = filter(pass == 0 ? 8 : pass, row);
      out.push_back(type);
      for (size_t i = 0; i < raw.size(); ++i) {
        const int a = i >= unit ? raw[i - unit] : 0;
        const int b = previous.empty() ? 0 : previous[i];
        const int c = (i >= unit && !previous.empty()) ? previous[i - unit] : 0;
        int predicted = 0;
        switch (type) {
          case 1: predicted = a; break;
          case 2: predicted = b; break;
          // The average truncates: a=5, b=2 predicts 3.
          case 3: predicted = (a + b) / 2; break;
          case 4: predicted = PaethPredictor(a, b, c); break;
          // Filter bytes above 4 are still written but predict 0, like type 0.
          default: break;
        }
        // Subtraction wraps modulo 256: raw 3, predicted 10 stores 249.
        out.push_back(static_cast<uint8_t>(raw[i] - predicted));
      }
      previous = raw;
    }
  }
  return out;
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw, int level) {
  // compressBound is an upper limit; the buffer shrinks to the size compress2 reports.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
  out.resize(size);
  return out;
}

uint32_t Crc(const char* type, const std::vector<uint8_t>& data) {
  // The CRC covers the four type bytes and the data, not the length field.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  return static_cast<uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
}  // namespace

// The explicit crc lets a test write a chunk with a chosen, possibly wrong, checksum; 12 is the
// length, type and CRC fields.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data, uint32_t crc) {
  std::vector<uint8_t> out;
  // Room made first: without it GCC 12 at -O3 warns falsely on the inserts
  // below (-Wstringop-overflow, -Wstringop-overread; GCC bug 107852).
  out.reserve(12 + data.size());
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, crc);
  return out;
}

std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  return Chunk(type, data, Crc(type, data));
}

std::vector<uint8_t> IHDR(int32_t width, int32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace) {
  std::vector<uint8_t> d;
  Put32(d, static_cast<uint32_t>(width));
  Put32(d, static_cast<uint32_t>(height));
  // Compression method and filter method are both written as 0.
  d.insert(d.end(), {depth, colorType, 0, 0, interlace});
  return Chunk("IHDR", d);
}

std::vector<uint8_t> Signature() { return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

std::vector<uint8_t> Encode(const Picture& p, const FilterChoice& filter, size_t idatSplit) {
  std::vector<uint8_t> file = Signature();
  Append(file, IHDR(p.width, p.height, p.depth, p.colorType, p.interlace));
  if (!p.plte.empty()) Append(file, Chunk("PLTE", p.plte));
  if (!p.trns.empty()) Append(file, Chunk("tRNS", p.trns));
  const std::vector<uint8_t> z = Zlib(ScanLines(p, filter));
  // With idatSplit 0 everything goes into one IDAT. For example, 10 bytes split by 4 give chunks
  // of 4, 4 and 2.
  const size_t step = idatSplit == 0 ? z.size() : idatSplit;
  for (size_t i = 0; i < z.size(); i += step) {
    const size_t n = std::min(step, z.size() - i);
    Append(file, Chunk("IDAT", std::vector<uint8_t>(z.begin() + static_cast<ptrdiff_t>(i),
                                                   z.begin() + static_cast<ptrdiff_t>(i + n))));
  }
  Append(file, Chunk("IEND", {}));
  return file;
}

std::vector<uint8_t> Expected(const Picture& p) {
  std::vector<uint8_t> out;
  const int channels = Channels(p.colorType);
  const bool keyed = !p.trns.empty();
  auto high = [&](uint16_t v) -> uint8_t { return p.depth == 16 ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v); };
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint16_t* s = &p.samples[(static_cast<size_t>(y) * p.width + x) * channels];
      uint32_t r = 0, g = 0, b = 0, a = 255;
      switch (p.colorType) {
        case 0:
          if (p.depth == 16) {
            r = g = b = high(s[0]);
            // A 16-bit grey key matches the whole two-byte value.
            if (keyed && s[0] == ((p.trns[0] << 8) | p.trns[1])) a = 0;
          } else {
            // Low-depth grey is scaled to 8 bits: depth 2 multiplies by 85, depth 4 by 17, depth 1
            // by 255.
            r = g = b = (255u / ((1u << p.depth) - 1)) * s[0];
            // Below depth 16 only the key's low byte is compared.
            if (keyed && s[0] == p.trns[1]) a = 0;
          }
          break;
        case 2:
          r = high(s[0]);
          g = high(s[1]);
          b = high(s[2]);
          if (keyed) {
            bool match = true;
            for (int i = 0; i < 3; ++i) {
              // 16-bit samples match the whole stored value, lower depths its low byte.
              const uint16_t key = p.depth == 16 ? static_cast<uint16_t>((p.trns[2 * i] << 8) | p.trns[2 * i + 1]) : p.trns[2 * i + 1];
              match = match && s[i] == key;
            }
            if (match) a = 0;
          }
          break;
        case 3:
          // An index past the palette stays black, except that with no palette, index 1 at depth 1
          // is white.
          if (s[0] * 3u + 2 < p.plte.size()) {
            r = p.plte[s[0] * 3u];
            g = p.plte[s[0] * 3u + 1];
            b = p.plte[s[0] * 3u + 2];
          } else if (p.plte.empty() && p.depth == 1 && s[0] == 1) {
            r = g = b = 255;
          }
          // Indexes beyond the tRNS entries keep alpha 255.
          if (keyed && s[0] < p.trns.size()) a = p.trns[s[0]];
          break;
        case 4:
          r = g = b = high(s[0]);
          a = high(s[1]);
          break;
        case 6:
          r = high(s[0]);
          g = high(s[1]);
          b = high(s[2]);
          a = high(s[3]);
          break;
      }
      if (a == 0) r = g = b = 0;
      // Premultiplied by truncation: r=200 with a=128 gives 25600/255 = 100.
      out.push_back(static_cast<uint8_t>(b * a / 255));
      out.push_back(static_cast<uint8_t>(g * a / 255));
      out.push_back(static_cast<uint8_t>(r * a / 255));
      out.push_back(static_cast<uint8_t>(a));
    }
  }
  return out;
}

std::vector<uint8_t> TopDown(const c32bppDIB& dib) {
  std::vector<uint8_t> out;
  if (dib.BitsPointer() == nullptr) return out;
  // The rows are read with no padding, at four bytes per pixel.
  const size_t stride = static_cast<size_t>(dib.Width()) * 4;
  for (int y = 0; y < dib.Height(); ++y) {
    // Output row y is read from surface row Height-1-y, so the surface's last row in memory comes
    // out first.
    const uint8_t* row = dib.BitsPointer() + static_cast<size_t>(dib.Height() - 1 - y) * stride;
    out.insert(out.end(), row, row + stride);
  }
  return out;
}

const char* PathName(Path path) {
  switch (path) {
    case Path::Platform: return "Platform";
    case Path::Own: return "Own";
    case Path::OwnNoZlib: return "OwnNoZlib";
  }
  // Reached only for values outside the three listed paths.
  return "?";
}

// Both current switches are stored before being changed. Only Platform turns the platform decoder
// on, and only OwnNoZlib turns zlib off.
PathScope::PathScope(Path path) : gdiplus_(gdiplus::Available()), zlib_(modParsers::ZlibAvailable()) {
  gdiplus::SetAvailable(path == Path::Platform);
  modParsers::SetZlibAvailable(path != Path::OwnNoZlib);
}

// Puts back the values saved at construction, whatever path was set.
PathScope::~PathScope() {
  gdiplus::SetAvailable(gdiplus_);
  modParsers::SetZlibAvailable(zlib_);
}

}  // namespace pngfix

/*
 * Rebuilds surface pixels from inflated PNG rows. The geometry helpers give row sizes, the
 * interlace pass layout and the data size a header implies. UnfilterRow reverses one row's filter.
 * ScanLineWalker steps through passes and rows, unfilters each row it is handed and lets its
 * Writer convert the samples. The Writer precomputes a premultiplied B, G, R, A lookup for
 * one-sample layouts and places each row's pixels at the pass's start column and step. The walker
 * keeps the current pass, row and row size between calls, and Put writes nothing until Attach
 * succeeds.
 */
#include "codecs/png_reconstruct.h"

#include <cstdint>
#include <cstring>

#include "image/c32bppDIB.h"

namespace codecs::png {

int BitsPerPixel(const Header& h) { return imageio::png::Channels(h.colorType) * h.bitDepth; }

// This is the whole-byte size of one pixel, raised to 1 for sub-byte pixels. Example: 2-bit grey
// gives 2 / 8 = 0, so 1; 16-bit RGBA gives 64 / 8 = 8.
int FilterUnit(const Header& h) {
  const int unit = BitsPerPixel(h) / 8;
  return unit < 1 ? 1 : unit;
}

// Rounded up to whole bytes: 2-bit grey over 5 columns is 10 bits, so 2 bytes.
int64_t RowBytes(const Header& h, int64_t columns) { return (BitsPerPixel(h) * columns + 7) / 8; }

PassGeometry Pass(int pass) {
  // Each entry is start row, start column, row step, column step. Entries 0 and 8 cover every
  // pixel, and any pass outside 1 .. 8 maps to entry 8.
  static constexpr PassGeometry kPasses[9] = {{0, 0, 1, 1}, {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                              {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}, {0, 0, 1, 1}};
  return kPasses[(pass >= 1 && pass <= 8) ? pass : 8];
}

int64_t PassColumns(int64_t width, int pass) {
  const PassGeometry p = Pass(pass);
  // Example: width 5 in pass 2 (start column 4, step 8) gives 0 + (5 mod 8 > 4) = 1 column. Width
  // 4 gives none.
  return width / p.columnStep + ((width % p.columnStep) > p.startColumn ? 1 : 0);
}

int64_t PassRows(int64_t height, int pass) {
  const PassGeometry p = Pass(pass);
  return height / p.rowStep + ((height % p.rowStep) > p.startRow ? 1 : 0);
}

int64_t ExpectedSize(const Header& h) {
  if (h.width <= 0 || h.height <= 0) return 0;
  // Row bytes stay below 2^35 for 32-bit widths; the products may not fit
  // 64 bits.
  __int128 total = 0;
  if (h.interlace == 0) {
    // Each row adds one filter-type byte to its data bytes.
    total = static_cast<__int128>(h.height) * (RowBytes(h, h.width) + 1);
  } else {
    for (int pass = 1; pass <= 7; ++pass)
      total += static_cast<__int128>(PassRows(h.height, pass)) * (RowBytes(h, PassColumns(h.width, pass)) + 1);
  }
  return total > INT64_MAX ? INT64_MAX : static_cast<int64_t>(total);
}

// Every palette entry starts fully opaque until a transparency table lowers it.
Colors::Colors() { std::memset(alphaTable, 255, sizeof alphaTable); }

namespace {

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  int pa = p - a, pb = p - b, pc = p - c;
  pa = pa < 0 ? -pa : pa;
  pb = pb < 0 ? -pb : pb;
  pc = pc < 0 ? -pc : pc;
  // Ties go to a (left), then b (up). Working in int keeps a + b - c from wrapping.
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

template <int Unit>
void Unfilter(uint8_t type, uint8_t* row, const uint8_t* up, size_t n, int unitArg) {
  // The unit is fixed at compile time for the common pixel sizes; Unit 0 takes it from unitArg.
  // head is the first unit bytes (fewer in a short row), which have no left neighbour and use 0
  // for it.
  const size_t unit = Unit > 0 ? static_cast<size_t>(Unit) : static_cast<size_t>(unitArg);
  const size_t head = unit < n ? unit : n;
  switch (type) {
    case 1:
      // Sub leaves the first unit bytes as stored. The loop runs forward, so each byte adds a left
      // byte that is already restored.
      for (size_t i = unit; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - unit]);
      break;
    case 2:
      // Up with no row above adds zero, so the row is left as it is.
      if (up != nullptr)
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
      break;
    case 3:
      if (up != nullptr) {
        // Average: the head bytes add up / 2; later bytes halve the int sum. Example: stored 10,
        // left 200, up 100 gives 10 + 150 = 160.
        for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i] / 2);
        for (size_t i = unit; i < n; ++i)
          row[i] = static_cast<uint8_t>(row[i] + (int{row[i - unit]} + int{up[i]}) / 2);
      } else {
        for (size_t i = unit; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - unit] / 2);
      }
      break;
    case 4:
      if (up != nullptr) {
        // Paeth with left and up-left both 0 picks up, so the head bytes just add up.
        for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
        for (size_t i = unit; i < n; ++i)
          row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - unit], up[i], up[i - unit]));
      } else {
        // Without a row above the predictor is always the left byte.
        for (size_t i = unit; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - unit]);
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool UnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* previous, size_t rowBytes, int unit) {
  if (filterType > 4) return false;
  // Type 0 and an empty row need no work. The switch picks a fixed-unit instance for units 1, 2,
  // 3, 4, 6 and 8, and the generic one otherwise.
  if (filterType == 0 || rowBytes == 0) return true;
  switch (unit) {
    case 1: Unfilter<1>(filterType, row, previous, rowBytes, unit); break;
    case 2: Unfilter<2>(filterType, row, previous, rowBytes, unit); break;
    case 3: Unfilter<3>(filterType, row, previous, rowBytes, unit); break;
    case 4: Unfilter<4>(filterType, row, previous, rowBytes, unit); break;
    case 6: Unfilter<6>(filterType, row, previous, rowBytes, unit); break;
    case 8: Unfilter<8>(filterType, row, previous, rowBytes, unit); break;
    default: Unfilter<0>(filterType, row, previous, rowBytes, unit < 1 ? 1 : unit); break;
  }
  return true;
}

namespace {

// Premultiplies with truncating division: red 200 at alpha 128 stores 200 x 128 / 255 = 100. Alpha
// 0 stores transparent black whatever the colour.
inline void StorePixel(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 255) {
    d[0] = static_cast<uint8_t>(b);
    d[1] = static_cast<uint8_t>(g);
    d[2] = static_cast<uint8_t>(r);
    d[3] = 255;
  } else if (a == 0) {
    d[0] = d[1] = d[2] = d[3] = 0;
  } else {
    d[0] = static_cast<uint8_t>(b * a / 255);
    d[1] = static_cast<uint8_t>(g * a / 255);
    d[2] = static_cast<uint8_t>(r * a / 255);
    d[3] = static_cast<uint8_t>(a);
  }
}

}  // namespace

// Pixel writers for one data row (after its filter byte): `count` pixels go
// to `dst`, `step` pixels apart.
struct ScanLineWalker::Writer {
  Header h;
  Colors c;
  uint8_t lut[256][4];  // premultiplied B, G, R, A per sample (one-sample layouts)

  Writer(const Header& header, const Colors& colors) : h(header), c(colors) {
    std::memset(lut, 0, sizeof lut);
    if (h.colorType == 3) {
      for (int i = 0; i < 256; ++i) {
        // Palette alpha applies only when a transparency chunk set the key; otherwise every entry
        // is opaque.
        const uint8_t a = c.transparentKey == -1 ? 255 : c.alphaTable[i];
        StorePixel(lut[i], c.palette[i * 3], c.palette[i * 3 + 1], c.palette[i * 3 + 2], a);
      }
    } else if (h.colorType == 0) {
      if (h.bitDepth == 16) {
        // Indexed by the high byte; the transparent grey is matched apart.
        for (int i = 0; i < 256; ++i) StorePixel(lut[i], i, i, i, 255);
      } else {
        const int top = (1 << h.bitDepth) - 1;
        for (int i = 0; i <= top; ++i) {
          // Grey ramp: 2-bit samples step by 255 / 3 = 85, giving 0, 85, 170, 255, while 8-bit
          // samples step by 1. A sample equal to the key becomes transparent black.
          const int grey = (255 / top) * i;
          const bool clear = c.transparentKey != -1 && i == c.transparentKey;
          StorePixel(lut[i], grey, grey, grey, clear ? 0 : 255);
        }
      }
    }
  }

  void Write(const uint8_t* src, uint8_t* dst, int64_t count, int64_t step) const {
    const int64_t stride = step * 4;
    const int d = h.bitDepth;
    switch (h.colorType) {
      case 0:
      case 3:
        if (d == 8) {
          for (int64_t i = 0; i < count; ++i, dst += stride) std::memcpy(dst, lut[src[i]], 4);
        } else if (d == 16) {
          const bool keyed = c.transparentKey != -1;
          // The 16-bit key is compared on both bytes. Only samples that don't match go through the
          // high-byte lookup.
          const uint8_t kh = static_cast<uint8_t>(c.key16[0] >> 8), kl = static_cast<uint8_t>(c.key16[0]);
          for (int64_t i = 0; i < count; ++i, dst += stride) {
            const uint8_t* s = src + i * 2;
            if (keyed && s[0] == kh && s[1] == kl) {
              dst[0] = dst[1] = dst[2] = dst[3] = 0;
            } else {
              std::memcpy(dst, lut[s[0]], 4);
            }
          }
        } else {
          // Sub-byte samples are unpacked from the high bits down. For 2-bit samples the shifts
          // run 6, 4, 2, 0, then the next byte starts.
          const unsigned mask = (1u << d) - 1;
          int shift = 8 - d;
          for (int64_t i = 0; i < count; ++i, dst += stride) {
            std::memcpy(dst, lut[(*src >> shift) & mask], 4);
            if (shift == 0) {
              shift = 8 - d;
              ++src;
            } else {
              shift -= d;
            }
          }
        }
        break;
      case 2: {
        const bool keyed = c.transparentKey != -1;
        if (d == 8) {
          // The 8-bit key holds red in bits 16 to 23. A pixel matching all three bytes becomes
          // transparent black; any other pixel is opaque with its bytes swapped to B, G, R.
          const uint8_t kr = static_cast<uint8_t>(c.transparentKey >> 16), kg = static_cast<uint8_t>(c.transparentKey >> 8),
                        kb = static_cast<uint8_t>(c.transparentKey);
          for (int64_t i = 0; i < count; ++i, src += 3, dst += stride) {
            if (keyed && src[0] == kr && src[1] == kg && src[2] == kb) {
              dst[0] = dst[1] = dst[2] = dst[3] = 0;
            } else {
              dst[0] = src[2];
              dst[1] = src[1];
              dst[2] = src[0];
              dst[3] = 255;
            }
          }
        } else {
          // For 16-bit RGB the key is rebuilt as six big-endian bytes and compared whole. The
          // output keeps each sample's high byte, taking blue, green and red from offsets 4, 2 and
          // 0.
          uint8_t k[6];
          for (int j = 0; j < 3; ++j) {
            k[2 * j] = static_cast<uint8_t>(c.key16[j] >> 8);
            k[2 * j + 1] = static_cast<uint8_t>(c.key16[j]);
          }
          for (int64_t i = 0; i < count; ++i, src += 6, dst += stride) {
            if (keyed && std::memcmp(src, k, 6) == 0) {
              dst[0] = dst[1] = dst[2] = dst[3] = 0;
            } else {
              dst[0] = src[4];
              dst[1] = src[2];
              dst[2] = src[0];
              dst[3] = 255;
            }
          }
        }
        break;
      }
      case 4: {
        const int s = d / 8;  // byte distance between samples; the high byte comes first
        for (int64_t i = 0; i < count; ++i, src += 2 * s, dst += stride) StorePixel(dst, src[0], src[0], src[0], src[s]);
        break;
      }
      case 6: {
        const int s = d / 8;
        for (int64_t i = 0; i < count; ++i, src += 4 * s, dst += stride)
          StorePixel(dst, src[0], src[s], src[2 * s], src[3 * s]);
        break;
      }
      default:
        break;
    }
  }
};

ScanLineWalker::ScanLineWalker(const Header& h, const Colors& colors) : h_(h) {
  // An unusable header leaves valid_ false and done_ true, so Takes, NextRowSize and Put refuse
  // every row.
  if (!imageio::png::Valid(h)) return;
  writer_ = std::make_unique<Writer>(h, colors);
  unit_ = FilterUnit(h);
  largestRow_ = RowBytes(h, h.width) + 1;
  valid_ = true;
  done_ = false;
  // Pass 8 is the single pass of a non-interlaced picture.
  StartPass(h.interlace ? 1 : 8);
}

bool ScanLineWalker::Attach(c32bppDIB& host) {
  // The size must match exactly, because Put addresses the host by the header's width and height.
  if (!valid_ || host.BitsPointer() == nullptr || host.Width() != h_.width || host.Height() != h_.height) return false;
  bits_ = host.BitsPointer();
  return true;
}

ScanLineWalker::~ScanLineWalker() = default;

void ScanLineWalker::StartPass(int pass) {
  // Passes without columns or rows carry no data and are skipped. Running past the last pass marks
  // the walk done.
  const int last = h_.interlace ? 7 : 8;
  for (; pass <= last; ++pass) {
    columns_ = PassColumns(h_.width, pass);
    rows_ = PassRows(h_.height, pass);
    if (columns_ != 0 && rows_ != 0) {
      pass_ = pass;
      row_ = 0;
      rowBytes_ = RowBytes(h_, columns_);
      return;
    }
  }
  done_ = true;
}

bool ScanLineWalker::Put(uint8_t* row, const uint8_t* previous) {
  if (done_ || bits_ == nullptr) return false;
  // Both row and previous are offset by one to step over the filter-type byte.
  const bool known = UnfilterRow(row[0], row + 1, previous != nullptr ? previous + 1 : nullptr,
                                 static_cast<size_t>(rowBytes_), unit_);
  if (!known && h_.interlace) {
    done_ = true;
    return false;
  }
  const PassGeometry g = Pass(pass_);
  // y is the picture row for this pass row; its pixels start at the pass's start column,
  // columnStep apart. Example: the second row of pass 3 (start row 4, step 8) has y = 12, which in
  // a 16-row picture is surface row 3.
  const int64_t y = g.startRow + row_ * g.rowStep;
  writer_->Write(row + 1, bits_ + (int64_t{h_.height} - 1 - y) * h_.width * 4 + g.startColumn * 4, columns_,
                 g.columnStep);
  // After the last row of a pass, the walk moves on to the next pass that has rows and columns, or
  // ends.
  if (++row_ == rows_) StartPass(pass_ + 1);
  return true;
}

}  // namespace codecs::png

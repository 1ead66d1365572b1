#include "codecs/cICOparser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/cPNGparser.h"
#include "codecs/reader_util.h"
#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"

namespace {

using codecs::Le16;
using codecs::Le32;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint16_t kPngEntryPlanes = 255;

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint64_t RowBytes(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// 5-bit colour values of 16-bit pixels widened to 8 bits.
inline uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// One row of an entry's colour bits (1, 4, 8, 16, 24 or 32 bits a pixel)
// as B, G, R, A: palette indexes through `table`, 16-bit pixels widened,
// opaque but for 32 bits, whose fourth byte is copied and noted in
// `anyAlpha` when not 0.
void ColourRow(const uint8_t* src, uint8_t* dst, int32_t w, int32_t b, const uint8_t* table, bool& anyAlpha) {
  const size_t stride = static_cast<size_t>(w) * 4;
  switch (b) {
    case 1:
    case 4:
    case 8: {
      const int perByte = 8 / b;
      const uint32_t valueMask = (1u << b) - 1;
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = (src[x / perByte] >> ((perByte - 1 - x % perByte) * b)) & valueMask;
        std::memcpy(dst + 4 * x, table + 4 * v, 3);
        dst[4 * x + 3] = 255;
      }
      break;
    }
    case 16:
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = Le16(src + 2 * x);
        dst[4 * x] = Widen5(v & 31);
        dst[4 * x + 1] = Widen5((v >> 5) & 31);
        dst[4 * x + 2] = Widen5((v >> 10) & 31);
        dst[4 * x + 3] = 255;
      }
      break;
    case 24:
      for (int32_t x = 0; x < w; ++x) {
        std::memcpy(dst + 4 * x, src + 3 * x, 3);
        dst[4 * x + 3] = 255;
      }
      break;
    default:
      std::memcpy(dst, src, stride);
      for (int32_t x = 0; x < w && !anyAlpha; ++x) anyAlpha = src[4 * x + 3] != 0;
      break;
  }
}

// Straight alpha premultiplied by truncation, over `n` pixels; a clear pixel
// becomes 0 throughout.
void PremultiplyStraight(uint8_t* bits, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t* px = bits + 4 * i;
    const uint32_t a = px[3];
    if (a == 255) continue;
    if (a == 0) {
      std::memset(px, 0, 4);
      continue;
    }
    px[0] = static_cast<uint8_t>(px[0] * a / 255);
    px[1] = static_cast<uint8_t>(px[1] * a / 255);
    px[2] = static_cast<uint8_t>(px[2] * a / 255);
  }
}

// The AND mask over w x h pixels (rows bottom-up like the surface's): a set
// bit is transparent, a clear bit (or no mask) opaque. Whether any pixel
// became transparent.
bool ApplyAndMask(uint8_t* bits, int32_t w, int32_t h, const uint8_t* mask, size_t maskRow) {
  const size_t stride = static_cast<size_t>(w) * 4;
  bool anyTransparent = false;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* dst = bits + static_cast<size_t>(y) * stride;
    const uint8_t* m = mask ? mask + static_cast<size_t>(y) * maskRow : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      if (m && ((m[x >> 3] >> (7 - (x & 7))) & 1)) {
        std::memset(dst + 4 * x, 0, 4);
        anyTransparent = true;
      } else {
        dst[4 * x + 3] = 255;
      }
    }
  }
  return anyTransparent;
}

}  // namespace

const cICOparser::Entry* cICOparser::At(int32_t Index) const {
  if (Index < 1 || static_cast<size_t>(Index) > m_Entries.size()) return nullptr;
  return &m_Entries[static_cast<size_t>(Index) - 1];
}

int32_t cICOparser::Height(int32_t Index) const {
  const Entry* e = At(Index);
  return e ? e->height : 0;
}

int32_t cICOparser::Width(int32_t Index) const {
  const Entry* e = At(Index);
  return e ? e->width : 0;
}

bool cICOparser::IsIconPNG(int32_t Index) const {
  const Entry* e = At(Index);
  return e != nullptr && e->planes == kPngEntryPlanes;
}

int16_t cICOparser::bitDepth(int32_t Index) const {
  const Entry* e = At(Index);
  return e ? e->bitCount : 0;
}

int32_t cICOparser::IconCount() const { return static_cast<int32_t>(m_Entries.size()); }

int32_t cICOparser::ColorCount(int32_t Index) const {
  const Entry* e = At(Index);
  if (e == nullptr || e->planes == kPngEntryPlanes || e->bitCount > 8 || e->bitCount < 1) return 0;
  const int64_t colourBits = static_cast<int64_t>(RowBytes(static_cast<uint64_t>(e->width), e->bitCount)) * e->height;
  const int64_t mask = static_cast<int64_t>(RowBytes(static_cast<uint64_t>(e->width), 1)) * e->height;
  const int64_t rest = static_cast<int64_t>(e->bytes) - colourBits - mask - (e->headerSize & 255);
  return rest > 0 ? static_cast<int32_t>(rest / 4) : 0;
}

int32_t cICOparser::ColorByteOffset(int32_t Index) const {
  const Entry* e = At(Index);
  if (e == nullptr || e->planes == kPngEntryPlanes) return 0;
  int64_t pos = static_cast<int64_t>(e->offset) + e->headerSize;
  if (e->bitCount >= 1 && e->bitCount < 16) pos += int64_t{4} << e->bitCount;
  return pos <= INT32_MAX ? static_cast<int32_t>(pos) : 0;
}

bool cICOparser::CheckPngEntry(const uint8_t* icon, Entry& e) {
  e.planes = kPngEntryPlanes;
  e.usable = false;
  const uint8_t* p = icon + e.offset;
  // Signature, the header chunk's type, its width, height, depth and colour type.
  if (e.bytes < 26 || std::memcmp(p, kPngSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) {
    if (e.bytes < 26) e.bitCount = 0;
    return false;
  }
  const uint32_t w = Be32(p + 16), h = Be32(p + 20);
  if (w == 256) {
    e.width = 256;
  } else if (w >= 1 && w <= 255) {
    e.width = static_cast<int32_t>(w);
  } else {
    e.bitCount = 0;
  }
  if (h == 256) {
    e.height = 256;
  } else if (h >= 1 && h <= 255) {
    e.height = static_cast<int32_t>(h);
  } else {
    e.bitCount = 0;
  }
  if (e.bitCount == 0) {
    const uint8_t depth = p[24], colourType = p[25];
    if (depth == 16) {
      e.bitCount = 32;
    } else if (colourType == 2) {
      e.bitCount = 24;
    } else if (colourType == 4 || colourType == 6) {
      e.bitCount = 32;
    } else {
      e.bitCount = depth;
    }
  }
  e.usable = e.bitCount > 0;
  return e.usable;
}

void cICOparser::CheckBitmapEntry(const uint8_t* icon, Entry& e) {
  // The bitmap header (at least the 40-byte form, and inside the entry), the
  // colour table, the colour bits and the AND mask must all lie inside the
  // entry, and the pixel format must be one the decoder knows.
  e.usable = false;
  if (e.bytes < 40) return;
  const uint8_t* p = icon + e.offset;
  if (e.headerSize < 40 || e.headerSize > e.bytes) return;
  const int b = e.bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return;
  if (Le32(p + 16) != 0) return;  // only uncompressed colour bits
  const uint64_t table = b <= 8 ? (uint64_t{4} << b) : 0;
  const uint64_t colourBits = RowBytes(static_cast<uint64_t>(e.width), static_cast<uint64_t>(b)) * e.height;
  const uint64_t mask = RowBytes(static_cast<uint64_t>(e.width), 1) * e.height;
  const uint64_t needed = e.headerSize + table + colourBits + (b == 32 ? 0 : mask);
  if (needed > e.bytes) return;
  e.usable = true;
}

int32_t cICOparser::BestEntry(int32_t W, int32_t H, int32_t D) const {
  const int32_t n = static_cast<int32_t>(m_Entries.size());
  auto skipped = [&](int32_t i) { return m_Entries[static_cast<size_t>(i)].bitCount == 0 || !m_Entries[static_cast<size_t>(i)].usable; };
  if (n <= 1) return (n == 1 && !skipped(0)) ? 1 : 0;
  // First pass: the smallest entry at least as large as wanted (smaller
  // entries score negative, twice their shortfall), closest in depth.
  std::vector<int32_t> score(static_cast<size_t>(n), 0);
  int32_t best = 10000, chosen = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (skipped(i)) continue;
    const Entry& e = m_Entries[static_cast<size_t>(i)];
    int32_t dw = e.width - W, dh = e.height - H;
    if (e.width < W) dw *= 2;
    if (e.height < H) dh *= 2;
    int32_t s = dw + dh + std::abs(D - e.bitCount);
    if (e.bitCount > 32) s = -10000;
    score[static_cast<size_t>(i)] = s;
    if (s == 0) return i + 1;
    if (s > 0 && s < best) {
      best = s;
      chosen = i + 1;
    }
  }
  if (chosen != 0) return chosen;
  // Second pass, from the last entry: the largest entry, deepest first.
  best = 10000;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (skipped(i)) continue;
    const int32_t s = std::abs(32 - m_Entries[static_cast<size_t>(i)].bitCount) + std::abs(score[static_cast<size_t>(i)]);
    if (s < best) {
      best = s;
      chosen = i + 1;
    }
  }
  if (chosen != 0) return chosen;
  return skipped(0) ? 0 : 1;
}

bool cICOparser::ReadDirectory(std::span<const uint8_t> inStream, int64_t streamOffset, int64_t& streamLength,
                               size_t& first) {
  m_Entries.clear();
  m_Type = 0;
  if (streamOffset < 0 || static_cast<uint64_t>(streamOffset) > inStream.size() || streamLength < 0) return false;
  if (streamLength == 0) streamLength = static_cast<int64_t>(inStream.size() - static_cast<size_t>(streamOffset));
  size_t len = 0;
  if (!codecs::ResolveRange(inStream.size(), streamOffset, streamLength, first, len)) return false;
  const uint8_t* icon = inStream.data() + first;

  // ---- directory ----------------------------------------------------------
  if (len < 6) return false;
  const uint16_t reserved = Le16(icon), type = Le16(icon + 2), count = Le16(icon + 4);
  if (count < 1 || reserved != 0 || (type != 1 && type != 2)) return false;
  const uint64_t directoryEnd = 6 + uint64_t{16} * count;
  if (directoryEnd > len) return false;
  uint64_t total = directoryEnd;
  std::vector<Entry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* d = icon + 6 + 16 * i;
    Entry& e = entries[i];
    e.width = d[0] ? d[0] : 256;
    e.height = d[1] ? d[1] : 256;
    e.planes = Le16(d + 4);
    e.bitCount = static_cast<int16_t>(Le16(d + 6));
    e.bytes = Le32(d + 8);
    e.offset = Le32(d + 12);
    // Sizes and positions are unsigned; values that would read as negative
    // 32-bit numbers are refused.
    if (e.bytes > INT32_MAX || e.offset > INT32_MAX) return false;
    total += e.bytes;
    if (uint64_t{e.offset} + e.bytes > len) return false;
  }
  if (total > len) return false;

  // ---- entries -------------------------------------------------------------
  bool valid = true;
  for (Entry& e : entries) {
    e.planes = 1;
    const uint8_t* p = icon + e.offset;
    if (e.bytes < 16) {
      // Too short for a bitmap header or a PNG header: never usable.
      e.usable = false;
      continue;
    }
    const uint16_t headerBits = Le16(p + 14);
    e.headerSize = Le32(p);
    if (headerBits == 0x5244) {  // "DR", the end of a PNG header chunk's type
      e.headerSize = 0;
      valid = CheckPngEntry(icon, e);
    } else if (headerBits == 0) {
      // The entry's own header gives no depth: the directory's is used.
      if (e.bitCount == 0) valid = false;
      CheckBitmapEntry(icon, e);
    } else {
      e.bitCount = static_cast<int16_t>(headerBits);
      CheckBitmapEntry(icon, e);
    }
  }
  if (!valid) return false;
  m_Entries = std::move(entries);
  m_Type = type;
  return true;
}

bool cICOparser::LoadDirectory(std::span<const uint8_t> inStream, int64_t streamOffset, int64_t& streamLength) {
  size_t first = 0;
  return ReadDirectory(inStream, streamOffset, streamLength, first);
}

bool cICOparser::LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset,
                            int64_t& streamLength, int32_t desiredWidth, int32_t desiredHeight, int32_t icoBitDepth,
                            uint32_t GlobalToken) {
  size_t first = 0;
  if (!ReadDirectory(inStream, streamOffset, streamLength, first)) return false;
  if (desiredWidth < 1) desiredWidth = 32;
  if (desiredHeight < 1) desiredHeight = 32;
  const int32_t index = BestEntry(desiredWidth, desiredHeight, icoBitDepth);
  if (index == 0) return true;
  const Entry& e = m_Entries[static_cast<size_t>(index) - 1];
  if (e.planes == kPngEntryPlanes) {
    // The PNG reader decodes the entry's data in place in the caller's bytes.
    cPNGparser png;
    const bool result = png.LoadStream(inStream, cHost, static_cast<int64_t>(first) + e.offset, e.bytes, GlobalToken);
    if (cHost.Handle() != nullptr) cHost.SetImageType(ImageTypes::PNGIcon);
    return result;
  }
  if (!LoadBitmapEntry(inStream.data() + first, e, cHost)) cHost.DestroyDIB();
  return true;
}

bool cICOparser::LoadBitmapEntry(const uint8_t* icon, const Entry& e, c32bppDIB& host) const {
  const int32_t w = e.width, h = e.height, b = e.bitCount;
  const uint32_t tableBytes = b <= 8 ? (4u << b) : 0;
  // The entry holds its colour rows (and, but for 32 bits, its mask rows)
  // after its header and colour table (CheckBitmapEntry).
  const uint64_t pixelBytes = e.bytes - std::min<uint64_t>(e.bytes, uint64_t{e.headerSize} + tableBytes);
  const uint64_t rowPair = RowBytes(static_cast<uint64_t>(w), static_cast<uint64_t>(b)) +
                           (b == 32 ? 0 : RowBytes(static_cast<uint64_t>(w), 1));
  if (!codecs::SizeHost(host, w, h, admission::PixelsInRows(pixelBytes, rowPair, rowPair, static_cast<uint64_t>(w)))) {
    return false;
  }
  const uint8_t* p = icon + e.offset;
  const uint8_t* table = p + e.headerSize;
  const uint8_t* colour = table + tableBytes;
  const size_t colourRow = static_cast<size_t>(RowBytes(static_cast<uint64_t>(w), static_cast<uint64_t>(b)));
  const size_t maskRow = static_cast<size_t>(RowBytes(static_cast<uint64_t>(w), 1));
  const uint64_t maskSize = uint64_t{maskRow} * static_cast<uint64_t>(h);
  // The AND mask is the entry's last bytes; a 32-bit entry may come without one.
  const bool haveMask = uint64_t{e.headerSize} + tableBytes + uint64_t{colourRow} * h + maskSize <= e.bytes;
  const uint8_t* mask = haveMask ? p + e.bytes - maskSize : nullptr;
  uint8_t* bits = host.BitsPointer();
  const size_t stride = static_cast<size_t>(w) * 4;

  // Colour bits to B, G, R; the rows are bottom-up like the surface's.
  bool anyAlpha = false;
  for (int32_t y = 0; y < h; ++y) {
    ColourRow(colour + static_cast<size_t>(y) * colourRow, bits + static_cast<size_t>(y) * stride, w, b, table,
              anyAlpha);
  }

  const bool cursor = m_Type == 2;
  if (b == 32 && anyAlpha) {
    // Per-pixel alpha, straight: premultiplied by truncation.
    PremultiplyStraight(bits, static_cast<size_t>(w) * static_cast<size_t>(h));
    host.SetImageType(cursor ? ImageTypes::CursorAlpha : ImageTypes::IconAlpha);
    host.SetAlpha(true);
    return true;
  }

  // The AND mask decides (also for a 32-bit entry whose alpha is 0
  // everywhere): a set bit is transparent, a clear bit opaque.
  const bool anyTransparent = ApplyAndMask(bits, w, h, mask, maskRow);
  host.SetImageType(cursor ? ImageTypes::Cursor : ImageTypes::Icon);
  host.SetAlpha(anyTransparent);
  return true;
}

// BMP and ICO/CUR decoding (our own decoders).
//
// Every length and offset is checked against the data in 64-bit arithmetic
// before it is used; nothing is read outside the given bytes.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "platform/pictureio/imageio_probe.h"

namespace imageio {

namespace {

using detail::I32;
using detail::U16;
using detail::U32;

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// One colour channel of a bit-field pixel: its mask position and width, and
// the scale of its values to 0..255 (rounded to the nearest).
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;  // the largest value after shifting
  std::vector<uint8_t> table;  // value -> 0..255, for max <= 65535

  void Set(uint32_t m) {
    mask = m;
    table.clear();
    if (m == 0) {
      shift = 0;
      max = 0;
      return;
    }
    shift = std::countr_zero(m);
    max = m >> shift;
    if (max <= 0xFFFF) {
      table.resize(static_cast<size_t>(max) + 1);
      for (uint32_t v = 0; v <= max; ++v) table[v] = Scale(v);
    }
  }
  uint8_t Scale(uint32_t v) const {
    return static_cast<uint8_t>((uint64_t{v} * 255 + max / 2) / max);
  }
  uint8_t Get(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    return table.empty() ? Scale(v) : table[v];
  }
};

struct BmpInfo {
  int64_t width = 0;
  int64_t height = 0;  // absolute
  bool topDown = false;
  uint32_t bits = 0;
  uint32_t compression = kBiRgb;
  uint64_t headerEnd = 0;    // end of the information header (from file start)
  uint64_t masksEnd = 0;     // end of the colour masks that follow it (or of the header)
  uint32_t colorsUsed = 0;   // the colour table's entries as the header gives them (0: all)
  uint64_t paletteAt = 0;    // position of the colour table
  uint32_t paletteEntrySize = 4;
  uint64_t paletteCount = 0;  // entries present
  uint64_t pixelsAt = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool hasMasks = false;
};

// What a BMP's start says: a picture the decoder reads (its header read
// into `info`), a header it refuses, or one whose fields lie beyond the
// bytes given.
enum class BmpHeader { Read, Refused, Beyond };

// The information header (and the colour masks that follow a short one) of
// the `size` bytes at `data`, which start a BMP file, as the decoder takes
// it: 16-bit sides in the core header, 32-bit ones (a negative height for
// rows from the top) in the others; a depth and compression the decoder
// knows. Its fixed fields (sides, depth, compression), which every header
// holds in its first 20 bytes (a core header in its 12), are judged before
// the rest of the header is asked for: a header may declare itself longer
// than any file, and one whose fixed fields the decoder refuses is refused
// however long it says it is. Beyond, with how many bytes from the start it
// needs in `need`, when the header lies further in.
BmpHeader ParseBmpInfoHeader(const uint8_t* data, size_t size, BmpInfo& info, uint64_t& need) {
  const auto beyond = [&need](uint64_t end) {
    need = end;
    return BmpHeader::Beyond;
  };
  if (size < 18) return beyond(18);
  if (data[0] != 'B' || data[1] != 'M') return BmpHeader::Refused;
  const uint32_t headerSize = U32(data + 14);
  if (headerSize < 12 || (headerSize != 12 && headerSize < 16)) return BmpHeader::Refused;
  const uint64_t fixedEnd = 14 + std::min<uint64_t>(headerSize, 20);
  if (fixedEnd > size) return beyond(fixedEnd);
  const uint8_t* h = data + 14;
  info.headerEnd = 14 + uint64_t{headerSize};
  if (headerSize == 12) {
    // Core header (OS/2 1.x): 16-bit unsigned sides, 3-byte palette entries.
    info.width = U16(h + 4);
    info.height = U16(h + 6);
    info.bits = U16(h + 10);
    info.paletteEntrySize = 3;
  } else {
    const int32_t w = I32(h + 4);
    const int32_t ht = I32(h + 8);
    if (ht == INT32_MIN) return BmpHeader::Refused;
    info.width = w;
    info.topDown = ht < 0;
    info.height = ht < 0 ? -int64_t{ht} : ht;
    info.bits = U16(h + 14);
    if (headerSize >= 20) info.compression = U32(h + 16);
  }
  // OS/2 2.x headers (64 bytes, or shortened below 40) number their
  // compressions differently: 3 is Huffman and 4 RLE24, neither supported.
  const bool os2 = headerSize == 64 || headerSize < 40;
  if (os2 && info.compression > kBiRle4) return BmpHeader::Refused;
  if (info.width < 1 || info.height < 1) return BmpHeader::Refused;
  switch (info.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return BmpHeader::Refused;
  }
  switch (info.compression) {
    case kBiRgb: break;
    case kBiRle8: if (info.bits != 8) return BmpHeader::Refused; break;
    case kBiRle4: if (info.bits != 4) return BmpHeader::Refused; break;
    case kBiBitfields:
    case kBiAlphaBitfields: if (info.bits != 16 && info.bits != 32) return BmpHeader::Refused; break;
    default: return BmpHeader::Refused;
  }
  // The fixed fields are sound: the rest of the header.
  if (info.headerEnd > size) return beyond(info.headerEnd);
  info.masksEnd = info.headerEnd;
  if (headerSize >= 36) info.colorsUsed = U32(h + 32);
  if (!os2 && (info.compression == kBiBitfields || info.compression == kBiAlphaBitfields)) {
    info.hasMasks = true;
    const int maskCount = info.compression == kBiAlphaBitfields ? 4 : 3;
    if (headerSize >= 52) {
      for (int i = 0; i < 3; ++i) info.masks[i] = U32(h + 40 + 4 * i);
      if (headerSize >= 56) info.masks[3] = U32(h + 52);
      if (maskCount == 4 && headerSize < 56) {
        if (info.headerEnd + 4 > size) return beyond(info.headerEnd + 4);
        info.masks[3] = U32(data + info.headerEnd);
        info.masksEnd = info.headerEnd + 4;
      }
    } else {
      // A 40-byte header: the masks follow it.
      if (info.headerEnd + 4 * uint64_t(maskCount) > size) return beyond(info.headerEnd + 4 * uint64_t(maskCount));
      for (int i = 0; i < maskCount; ++i) info.masks[i] = U32(data + info.headerEnd + 4 * i);
      info.masksEnd = info.headerEnd + 4 * uint64_t(maskCount);
    }
  }
  return BmpHeader::Read;
}

// What the header of a file of `fileBytes` bytes, of which `data` holds the
// first `size`, says: a picture the decoder reads (`info` filled: the
// colour table as far as the bytes given hold it, and where the pixels
// start, within the file but perhaps beyond those bytes), a header it
// refuses (or that lies beyond the file's end), or one whose fields lie
// beyond the bytes given, within the file (when the bytes given are the
// whole file, no header lies beyond).
BmpHeader ParseBmpHeader(const uint8_t* data, size_t size, uint64_t fileBytes, BmpInfo& info) {
  // A header that ends beyond the file's end is refused however little of
  // it the bytes given hold.
  if (size >= 18 && 14 + uint64_t{U32(data + 14)} > fileBytes) return BmpHeader::Refused;
  uint64_t need = 0;
  switch (ParseBmpInfoHeader(data, size, info, need)) {
    case BmpHeader::Read: break;
    case BmpHeader::Refused: return BmpHeader::Refused;
    case BmpHeader::Beyond: return need > fileBytes ? BmpHeader::Refused : BmpHeader::Beyond;
  }
  const uint32_t offBits = U32(data + 10);
  info.paletteAt = info.masksEnd;
  if (info.bits <= 8) {
    const uint64_t full = uint64_t{1} << info.bits;
    uint64_t wanted = (info.colorsUsed == 0 || info.colorsUsed > full) ? full : info.colorsUsed;
    // The table ends where the pixels begin (when the offset says so) and
    // never beyond the data; missing entries read as black.
    uint64_t limit = size;
    if (offBits >= info.paletteAt && offBits <= size) limit = offBits;
    const uint64_t room = limit > info.paletteAt ? (limit - info.paletteAt) / info.paletteEntrySize : 0;
    info.paletteCount = std::min(wanted, room);
  }
  info.pixelsAt = offBits != 0 ? offBits : info.paletteAt + info.paletteCount * info.paletteEntrySize;
  if (info.pixelsAt > fileBytes) return BmpHeader::Refused;
  return BmpHeader::Read;
}

// 32-bit pixels laid out as B, G, R (and A) bytes: copied without masks.
bool MasksAreBgr(const Channel (&c)[4]) {
  return c[0].mask == 0xFF0000 && c[1].mask == 0xFF00 && c[2].mask == 0xFF &&
         (c[3].mask == 0 || c[3].mask == 0xFF000000u);
}

// Colour table as B, G, R, A entries (256 of them, missing ones black).
void ReadPalette(const uint8_t* data, const BmpInfo& info, uint8_t (&palette)[256][4]) {
  std::memset(palette, 0, sizeof(palette));
  for (uint64_t i = 0; i < info.paletteCount && i < 256; ++i) {
    const uint8_t* e = data + info.paletteAt + i * info.paletteEntrySize;
    palette[i][0] = e[0];
    palette[i][1] = e[1];
    palette[i][2] = e[2];
  }
  for (int i = 0; i < 256; ++i) palette[i][3] = 255;
}

// Whether run-length data (`bytes` bytes) meets an end-of-bitmap code, its
// codes walked as the decoder walks them: false when the data ends first.
bool ReachesEndOfBitmap(const uint8_t* p, uint64_t bytes, bool rle4) {
  uint64_t at = 0;
  while (bytes - at >= 2) {
    const uint8_t count = p[at], value = p[at + 1];
    at += 2;
    if (count > 0 || value == 0) continue;  // a run, an end of line
    if (value == 1) return true;
    if (value == 2) {  // a delta
      if (bytes - at < 2) return false;
      at += 2;
      continue;
    }
    // An absolute run, padded to a 16-bit boundary.
    const uint64_t n = rle4 ? (uint64_t{value} + 1) / 2 : value;
    if (bytes - at < n) return false;
    at += std::min<uint64_t>((n + 1) & ~uint64_t{1}, bytes - at);
  }
  return false;
}

// How many pixels run-length data of `bytes` bytes can fill, of which `p`
// holds the first `given`. An end-of-bitmap code leaves every row after it
// to colour 0, so data that has one fills any size, and so may data whose
// end lies beyond the bytes given. Without one, no code moves the decode
// down more than a delta does, 255 rows in 4 bytes (an end of line moves one
// row in 2), so the data reaches at most 64 rows a byte, the first row
// besides; a row it reaches may be of any width (an end of line closes it).
// A picture taller than that is damaged. The codes are walked only for a
// picture taller than that: it is so only where the data is short.
uint64_t RunLengthCanHold(const BmpInfo& info, const uint8_t* p, uint64_t given, uint64_t bytes) {
  const uint64_t w = static_cast<uint64_t>(info.width);
  const uint64_t reached = admission::Times(admission::Expanded(bytes, 64) + 1, w);
  if (reached >= admission::Times(w, static_cast<uint64_t>(info.height))) return reached;
  if (given < bytes || ReachesEndOfBitmap(p, given, info.compression == kBiRle4)) return admission::kUnbounded;
  return reached;
}

// Run-length data straight into the picture's rows (`row(fileRow)` gives a
// row counted in file order), whose pixels hold palette colour 0 until a
// code reaches them.
template <typename RowOf>
void DecodeRle(const uint8_t* p, const uint8_t* end, const BmpInfo& info, const uint8_t (&palette)[256][4],
               const RowOf& row) {
  const int64_t w = info.width, h = info.height;
  const bool rle4 = info.compression == kBiRle4;
  int64_t x = 0, y = 0;
  uint8_t* dst = row(0);
  auto put = [&](uint8_t v) {
    if (x < w && y < h) std::memcpy(dst + x * 4, palette[v], 4);
    ++x;
  };
  // The row the decode is on, once it moved down.
  auto moveTo = [&](int64_t rowNow) {
    y = rowNow;
    if (y < h) dst = row(y);
  };
  while (end - p >= 2 && y < h) {
    const uint8_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count && x < w; ++i) put(rle4 ? ((i & 1) ? (value & 15) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      moveTo(y + 1);
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (end - p < 2) break;
      x += p[0];
      moveTo(y + p[1]);
      p += 2;
    } else {  // absolute run, padded to a 16-bit boundary
      const int n = value;
      const int64_t bytes = rle4 ? (n + 1) / 2 : n;
      const int64_t padded = (bytes + 1) & ~int64_t{1};
      if (end - p < bytes) break;
      for (int i = 0; i < n; ++i) {
        const uint8_t v = rle4 ? ((i & 1) ? (p[i / 2] & 15) : (p[i / 2] >> 4)) : p[i];
        put(v);
      }
      p += std::min<int64_t>(padded, end - p);
    }
  }
}

bool RunLength(const BmpInfo& info) { return info.compression == kBiRle8 || info.compression == kBiRle4; }

// How many pixels the file's pixel data (`available` bytes from where the
// pixels start, of which `pixels` holds the first `given`) can fill: whole
// rows, padded to 4 bytes, of which the last may lack its padding;
// run-length data as RunLengthCanHold says.
uint64_t BmpCanHold(const BmpInfo& info, const uint8_t* pixels, uint64_t given, uint64_t available) {
  const uint64_t w = static_cast<uint64_t>(info.width);
  if (RunLength(info)) return RunLengthCanHold(info, pixels, given, available);
  const uint64_t rowBytes = ((uint64_t{info.bits} * w + 31) / 32) * 4;
  const uint64_t usedBytes = (uint64_t{info.bits} * w + 7) / 8;
  return admission::PixelsInRows(available, rowBytes, usedBytes, w);
}

// Decodes rows of uncompressed pixels of any depth into B, G, R, A: colour
// table indexes, bit fields (the file's masks, or 5-5-5 and 8-8-8 without
// them) or 24-bit B, G, R.
class RowDecoder {
 public:
  RowDecoder(const BmpInfo& info, const uint8_t (&palette)[256][4]) : info_(info), palette_(palette) {
    if (info.bits != 16 && info.bits != 32) return;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (info.hasMasks) {
      std::copy(info.masks, info.masks + 4, masks);
    } else if (info.bits == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000;
      masks[1] = 0xFF00;
      masks[2] = 0xFF;
    }
    if (info.bits == 16) {
      for (uint32_t& m : masks) m &= 0xFFFF;
    }
    for (int i = 0; i < 4; ++i) channels_[i].Set(masks[i]);
    alphaChannel_ = masks[3] != 0;
    plain32_ = info.bits == 32 && MasksAreBgr(channels_);
  }
  // Whether the pixels carry an alpha channel.
  bool AlphaChannel() const { return alphaChannel_; }

  void Row(const uint8_t* src, uint8_t* dst) const {
    const int64_t w = info_.width;
    switch (info_.bits) {
      case 1: case 2: case 4: case 8: {
        const uint32_t bits = info_.bits;
        const uint32_t mask = (1u << bits) - 1;
        for (int64_t x = 0; x < w; ++x) {
          const uint64_t bit = static_cast<uint64_t>(x) * bits;
          const uint32_t v = (src[bit / 8] >> (8 - bits - bit % 8)) & mask;
          std::memcpy(dst + x * 4, palette_[v], 4);
        }
        break;
      }
      case 16:
        for (int64_t x = 0; x < w; ++x) FieldPixel(dst + x * 4, U16(src + x * 2));
        break;
      case 24:
        for (int64_t x = 0; x < w; ++x) {
          uint8_t* d = dst + x * 4;
          d[0] = src[x * 3];
          d[1] = src[x * 3 + 1];
          d[2] = src[x * 3 + 2];
          d[3] = 255;
        }
        break;
      case 32:
        if (!plain32_) {
          for (int64_t x = 0; x < w; ++x) FieldPixel(dst + x * 4, U32(src + x * 4));
          break;
        }
        for (int64_t x = 0; x < w; ++x) {
          uint8_t* d = dst + x * 4;
          d[0] = src[x * 4];
          d[1] = src[x * 4 + 1];
          d[2] = src[x * 4 + 2];
          d[3] = alphaChannel_ ? src[x * 4 + 3] : 255;
        }
        break;
      default: break;
    }
  }

 private:
  // A 16- or 32-bit value through the bit fields.
  void FieldPixel(uint8_t* d, uint32_t v) const {
    d[0] = channels_[2].Get(v);
    d[1] = channels_[1].Get(v);
    d[2] = channels_[0].Get(v);
    d[3] = alphaChannel_ ? channels_[3].Get(v) : 255;
  }

  const BmpInfo& info_;
  const uint8_t (&palette_)[256][4];
  Channel channels_[4];
  bool alphaChannel_ = false;
  bool plain32_ = false;
};

}  // namespace

namespace detail {

fileio::IoResult BmpHeaderRefusal(const uint8_t* head, size_t size, uint64_t fileBytes) {
  BmpInfo info;
  switch (ParseBmpHeader(head, size, fileBytes, info)) {
    case BmpHeader::Read: break;
    case BmpHeader::Refused: return fileio::IoResult::Because(fileio::Reason::NotAPicture);
    case BmpHeader::Beyond: return {};
  }
  // The pixels start within the file; what they can fill is judged from
  // the bytes of them the start holds and from the file's length (rows
  // without compression need no more than that, whatever the start holds).
  const uint64_t given = size > info.pixelsAt ? size - info.pixelsAt : 0;
  return admission::Admit(info.width, info.height, 4,
                          BmpCanHold(info, head + std::min<uint64_t>(size, info.pixelsAt), given,
                                     fileBytes - info.pixelsAt));
}

HeaderProbe ProbeBmp(const uint8_t* data, size_t size) {
  BmpInfo info;
  uint64_t need = 0;
  switch (ParseBmpInfoHeader(data, size, info, need)) {
    case BmpHeader::Read: return {{info.width, info.height}, 0};
    case BmpHeader::Refused: break;
    case BmpHeader::Beyond: return {{}, need};
  }
  return {};
}

}  // namespace detail

bool DecodeBmp(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Bmp) return false;
  BmpInfo info;
  if (ParseBmpHeader(data, size, size, info) != BmpHeader::Read) return false;
  const int64_t w = info.width, h = info.height;
  const uint8_t* pixels = data + info.pixelsAt;
  const uint64_t available = size - info.pixelsAt;
  if (!detail::Allocate(out, w, h, BmpCanHold(info, pixels, available, available))) return false;
  const size_t outStride = static_cast<size_t>(w) * 4;
  auto outRow = [&](int64_t fileRow) {
    const int64_t y = info.topDown ? fileRow : h - 1 - fileRow;
    return out.bgra.data() + static_cast<size_t>(y) * outStride;
  };
  uint8_t palette[256][4];
  ReadPalette(data, info, palette);

  bool alphaChannel = false;
  if (RunLength(info)) {
    // Pixels no code reaches take palette colour 0.
    for (int64_t r = 0; r < h; ++r) {
      uint8_t* dst = outRow(r);
      for (int64_t x = 0; x < w; ++x) std::memcpy(dst + x * 4, palette[0], 4);
    }
    DecodeRle(pixels, data + size, info, palette, outRow);
  } else {
    const uint64_t rowBytes = ((uint64_t{info.bits} * static_cast<uint64_t>(w) + 31) / 32) * 4;
    const RowDecoder rows(info, palette);
    for (int64_t r = 0; r < h; ++r) rows.Row(pixels + r * rowBytes, outRow(r));
    alphaChannel = rows.AlphaChannel();
  }
  out.hasAlpha = alphaChannel && detail::KeepAlphaUnlessAllZero(out);
  out.format = Format::Bmp;
  out.pictureType = PictureType::Bitmap;
  return true;
}

namespace {

struct IconEntry {
  uint64_t offset = 0;
  uint64_t length = 0;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bits = 0;
  bool png = false;
  size_t order = 0;
};

// Reads what an entry's own data says about its size and depth. False for
// data that is neither PNG nor a bitmap header.
bool InspectIconEntry(const uint8_t* d, uint64_t n, IconEntry& e) {
  if (Sniff(d, static_cast<size_t>(n)) == Format::Png) {
    if (n < 33) return false;
    e.png = true;
    e.width = detail::U32BE(d + 16);
    e.height = detail::U32BE(d + 20);
    const uint32_t depth = d[24], type = d[25];
    const uint32_t channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    e.bits = depth * channels;
  } else {
    if (n < 40 || U32(d) < 40 || U32(d) > n) return false;
    e.width = I32(d + 4);
    e.height = I32(d + 8) / 2;  // colour rows plus mask rows
    e.bits = U16(d + 14);
  }
  // Sides no picture can have mark the entry unusable; a size beyond the
  // pixel limit is the decode's to refuse.
  return e.width > 0 && e.height > 0 && e.width <= INT32_MAX && e.height <= INT32_MAX;
}

// A bitmap entry: header, colour table, colour bits, then the AND mask.
bool DecodeIconBitmap(const uint8_t* d, uint64_t n, Picture& out) {
  const uint32_t headerSize = U32(d);
  const int64_t w = I32(d + 4);
  const int64_t h = I32(d + 8) / 2;
  const uint32_t bits = U16(d + 14);
  const uint32_t compression = U32(d + 16);
  const uint32_t colorsUsed = U32(d + 32);
  if (w < 1 || h < 1 || compression != kBiRgb) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  uint64_t paletteCount = 0;
  if (bits <= 8) {
    const uint64_t full = uint64_t{1} << bits;
    paletteCount = (colorsUsed == 0 || colorsUsed > full) ? full : colorsUsed;
  }
  const uint64_t colorAt = headerSize + paletteCount * 4;
  const uint64_t rowBytes = ((uint64_t{bits} * static_cast<uint64_t>(w) + 31) / 32) * 4;
  const uint64_t maskRowBytes = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  // The entry must hold every colour row (and, but for 32 bits, the mask).
  if (colorAt > n) return false;
  const uint64_t maskBytes = bits == 32 ? 0 : maskRowBytes;
  const uint64_t canHold = admission::PixelsInRows(n - colorAt, rowBytes + maskBytes, rowBytes + maskBytes,
                                                   static_cast<uint64_t>(w));
  if (!detail::Allocate(out, w, h, canHold)) return false;
  const uint64_t colorEnd = colorAt + rowBytes * static_cast<uint64_t>(h);
  const bool hasMask = colorEnd + maskRowBytes * static_cast<uint64_t>(h) <= n;

  uint8_t palette[256][4];
  std::memset(palette, 0, sizeof(palette));
  for (uint64_t i = 0; i < paletteCount; ++i) {
    std::memcpy(palette[i], d + headerSize + i * 4, 3);
    palette[i][3] = 255;
  }
  const size_t stride = static_cast<size_t>(w) * 4;
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* src = d + colorAt + static_cast<uint64_t>(r) * rowBytes;
    uint8_t* dst = out.bgra.data() + static_cast<size_t>(h - 1 - r) * stride;
    for (int64_t x = 0; x < w; ++x) {
      uint8_t* px = dst + x * 4;
      switch (bits) {
        case 32:
          std::memcpy(px, src + x * 4, 4);
          break;
        case 24:
          std::memcpy(px, src + x * 3, 3);
          px[3] = 255;
          break;
        case 16: {
          const uint32_t v = U16(src + x * 2);
          const uint32_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
          px[0] = static_cast<uint8_t>((b5 * 255 + 15) / 31);
          px[1] = static_cast<uint8_t>((g5 * 255 + 15) / 31);
          px[2] = static_cast<uint8_t>((r5 * 255 + 15) / 31);
          px[3] = 255;
          break;
        }
        default: {
          const uint64_t bit = static_cast<uint64_t>(x) * bits;
          const uint32_t v = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          // Indexes beyond the table show black.
          std::memcpy(px, palette[v], 3);
          px[3] = 255;
          break;
        }
      }
    }
  }
  // 32-bit entries carry their own alpha unless it is 0 everywhere; then,
  // as for every other depth, the AND mask decides (a set bit: transparent).
  const bool ownAlpha = bits == 32 && detail::KeepAlphaUnlessAllZero(out);
  if (!ownAlpha && hasMask) {
    for (int64_t r = 0; r < h; ++r) {
      const uint8_t* m = d + colorEnd + static_cast<uint64_t>(r) * maskRowBytes;
      uint8_t* dst = out.bgra.data() + static_cast<size_t>(h - 1 - r) * stride;
      for (int64_t x = 0; x < w; ++x) {
        if ((m[x / 8] >> (7 - x % 8)) & 1) std::memset(dst + x * 4, 0, 4);
        else dst[x * 4 + 3] = 255;
      }
    }
  }
  return true;
}

}  // namespace

bool DecodeIco(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Ico) return false;
  const uint32_t count = U16(data + 4);
  if (uint64_t{6} + uint64_t{16} * count > size) return false;
  std::vector<IconEntry> entries;
  try {
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + 6 + 16 * i;
      IconEntry entry;
      entry.length = U32(e + 8);
      entry.offset = U32(e + 12);
      entry.order = i;
      if (entry.offset >= size || entry.length > size - entry.offset) continue;  // outside the data
      if (!InspectIconEntry(data + entry.offset, entry.length, entry)) continue;
      entries.push_back(entry);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The largest entry first; then the deeper one, then the earlier one.
  std::sort(entries.begin(), entries.end(), [](const IconEntry& a, const IconEntry& b) {
    const int64_t areaA = a.width * a.height, areaB = b.width * b.height;
    if (areaA != areaB) return areaA > areaB;
    if (a.bits != b.bits) return a.bits > b.bits;
    return a.order < b.order;
  });
  // When no entry decodes, the first refusal that says why is told.
  fileio::IoResult refused;
  for (const IconEntry& e : entries) {
    const uint8_t* d = data + e.offset;
    const bool ok = e.png ? DecodePng(d, static_cast<size_t>(e.length), out)
                          : DecodeIconBitmap(d, e.length, out);
    if (ok) {
      out.hasAlpha = true;
      out.premultiplied = false;
      out.format = Format::Ico;
      out.pictureType = PictureType::Icon;
      return true;
    }
    if (refused.ok()) refused = out.failure;
    out.clear();
  }
  out.failure = refused;
  return false;
}

}  // namespace imageio

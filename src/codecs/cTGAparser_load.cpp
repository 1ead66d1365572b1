// The TGA reader. TGA data has no signature at its start, so the header is
// validated strictly (every size in 64 bits against the data) before anything
// is touched; the reader order tries it last.
#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/cTGAparser.h"
#include "codecs/reader_util.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"

namespace {

using codecs::Le16;
using codecs::Le32;

// 5-bit colour values expanded to 8 bits: 8i + (i mod 8), so 31 -> 255 and
// 16 -> 128.
constexpr std::array<uint8_t, 32> MakeFiveBitTable() {
  std::array<uint8_t, 32> t{};
  for (int i = 0; i < 32; ++i) t[i] = static_cast<uint8_t>(8 * i + (i % 8));
  return t;
}
constexpr std::array<uint8_t, 32> kFiveBit = MakeFiveBitTable();

constexpr char kFooterText[] = "TRUEVISION-XFILE.";
constexpr size_t kFooterTextLen = sizeof(kFooterText) - 1;
constexpr size_t kFooterBytes = 26;
constexpr uint32_t kExtensionAreaSize = 495;

// Finds the footer text (any case) starting within the last `window` bytes.
// Returns its position, or SIZE_MAX.
size_t FindFooterText(const uint8_t* d, size_t len, size_t window) {
  if (window > len) window = len;
  if (window < kFooterTextLen) return SIZE_MAX;
  for (size_t p = len - window; p + kFooterTextLen <= len; ++p) {
    size_t i = 0;
    for (; i < kFooterTextLen; ++i) {
      uint8_t c = d[p + i];
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
      if (c != static_cast<uint8_t>(kFooterText[i])) break;
    }
    if (i == kFooterTextLen) return p;
  }
  return SIZE_MAX;
}

// How one stored pixel value becomes B, G, R, A.
enum class PixelKind {
  Grey8,        // one grey byte, alpha 0
  Index8,       // an index into the colour map
  Rgb555,       // 16-bit little-endian value, alpha 0
  Rgb555Alpha,  // the same, top bit set = opaque
  GreyAlpha16,  // grey byte then alpha byte
  Bgr24,        // blue, green, red; alpha 0
  Bgra32,       // blue, green, red, alpha
};

inline void Decode555(uint16_t v, uint8_t* dst, bool useAlpha) {
  dst[0] = kFiveBit[v & 31];
  dst[1] = kFiveBit[(v >> 5) & 31];
  dst[2] = kFiveBit[(v >> 10) & 31];
  dst[3] = useAlpha ? ((v & 0x8000) ? 255 : 0) : 0;
}

// Decodes `n` pixels from `src` into BGRA `dst`.
void DecodePixels(PixelKind kind, const uint8_t* src, uint8_t* dst, int32_t n, const uint8_t* map) {
  switch (kind) {
    case PixelKind::Grey8:
      for (int32_t i = 0; i < n; ++i, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[i];
        dst[3] = 0;
      }
      break;
    case PixelKind::Index8:
      for (int32_t i = 0; i < n; ++i, dst += 4) std::memcpy(dst, map + 4 * src[i], 4);
      break;
    case PixelKind::Rgb555:
      for (int32_t i = 0; i < n; ++i, dst += 4, src += 2) Decode555(Le16(src), dst, false);
      break;
    case PixelKind::Rgb555Alpha:
      for (int32_t i = 0; i < n; ++i, dst += 4, src += 2) Decode555(Le16(src), dst, true);
      break;
    case PixelKind::GreyAlpha16:
      for (int32_t i = 0; i < n; ++i, dst += 4, src += 2) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = src[1];
      }
      break;
    case PixelKind::Bgr24:
      for (int32_t i = 0; i < n; ++i, dst += 4, src += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 0;
      }
      break;
    case PixelKind::Bgra32:
      std::memcpy(dst, src, static_cast<size_t>(n) * 4);
      break;
  }
}

// Repeats the first pixel of `dst` over the following n - 1 pixels.
inline void RepeatPixel(uint8_t* dst, int32_t n) {
  uint32_t v;
  std::memcpy(&v, dst, 4);
  for (int32_t i = 1; i < n; ++i) std::memcpy(dst + 4 * i, &v, 4);
}

void ReverseRow(uint8_t* row, int32_t width) {
  uint32_t* p = reinterpret_cast<uint32_t*>(row);
  std::reverse(p, p + width);
}

}  // namespace

bool cTGAparser::LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset,
                            int64_t streamLength) {
  size_t first = 0, len = 0;
  if (!codecs::ResolveRange(inStream.size(), streamOffset, streamLength, first, len)) return false;
  const uint8_t* d = inStream.data() + first;

  // ---- validation ---------------------------------------------------------
  if (len <= 18) return false;
  const uint32_t idLength = d[0];
  const uint8_t mapType = d[1];
  const uint8_t imageType = d[2];
  const uint32_t mapFirst = Le16(d + 3);
  const uint32_t mapLength = Le16(d + 5);
  const uint8_t mapEntrySize = d[7];
  const int32_t width = Le16(d + 12);
  const int32_t height = Le16(d + 14);
  const uint8_t depth = d[16];
  const uint8_t descriptor = d[17];

  const bool colourMapped = imageType == 1 || imageType == 9;
  const bool runLength = (imageType & 8) != 0;
  if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 && imageType != 11) {
    return false;
  }
  if (width < 1 || height < 1) return false;
  uint32_t bytesPerPixel;
  switch (depth) {
    case 8: bytesPerPixel = 1; break;
    case 15:
    case 16: bytesPerPixel = 2; break;
    case 24: bytesPerPixel = 3; break;
    case 32: bytesPerPixel = 4; break;
    default: return false;
  }
  if (colourMapped && depth != 8) return false;
  if (colourMapped && mapType != 1) return false;
  uint64_t mapBytes = 0;
  uint32_t mapEntryBytes = 0;
  if (mapType == 1) {
    if (mapLength < 1) return false;
    switch (mapEntrySize) {
      case 8: mapEntryBytes = 1; break;
      case 15:
      case 16: mapEntryBytes = 2; break;
      case 24: mapEntryBytes = 3; break;
      case 32: mapEntryBytes = 4; break;
      default: return false;
    }
    // The colour map holds mapLength entries; the first stands for the pixel
    // value mapFirst.
    mapBytes = uint64_t{mapLength} * mapEntryBytes;
  }
  const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t rawPixelBytes = pixelCount * bytesPerPixel;
  uint64_t footerBytes = 0;
  if (len > 23 && FindFooterText(d, len, 22) != SIZE_MAX) footerBytes = kFooterBytes;
  const uint64_t pixelStart = 18 + uint64_t{idLength} + mapBytes;
  if (pixelStart + (runLength ? 0 : rawPixelBytes) + footerBytes > len) return false;

  // The attributes type of a TGA 2.0 extension area, -1 without one: 0 to 2
  // say the attribute bits carry no alpha, 3 straight alpha, 4 premultiplied.
  // The footer's offset is the file's word only: the whole area must lie
  // inside the data, before its last byte, and give its own size.
  int attributesType = -1;
  if (len > 43) {
    const size_t text = FindFooterText(d, len, 30);
    if (text != SIZE_MAX && text >= 8) {
      const uint64_t ext = Le32(d + text - 8);
      if (ext > 0 && ext + kExtensionAreaSize < len && Le16(d + ext) == kExtensionAreaSize) {
        attributesType = d[ext + 494];
      }
    }
  }
  // Whether the attribute alpha (16-bit values, 32-bit colour map entries) is
  // used.
  const bool attributeAlpha = attributesType < 0 || attributesType > 2;
  // What the alpha bytes are. TGA alpha is straight unless the extension area
  // says premultiplied; a file without one that declares alpha bits in its
  // descriptor is straight too. Only a file that says neither (or gives
  // another attributes type) leaves it to the classification's guess.
  int32_t alphaType = 0;
  if (attributesType == 3 || (attributesType < 0 && (descriptor & 15) != 0)) alphaType = modParsers::kAlphaStraight;
  if (attributesType == 4) alphaType = modParsers::kAlphaPremultiplied;

  // Run-length rows need at least one packet header and one pixel value per
  // 128 pixels; data that cannot hold that much fails before the surface is
  // allocated.
  if (runLength) {
    const uint64_t packetsPerRow = (static_cast<uint64_t>(width) + 127) / 128;
    const uint64_t minBytes = static_cast<uint64_t>(height) * packetsPerRow * (1 + bytesPerPixel);
    if (pixelStart + minBytes > len) {
      cHost.DestroyDIB();
      return false;
    }
  }

  // ---- pixel kind and colour map ------------------------------------------
  PixelKind kind;
  std::array<uint8_t, 256 * 4> map{};
  if (colourMapped) {
    kind = PixelKind::Index8;
    const uint8_t* src = d + 18 + idLength;
    const bool alphaEntries = attributeAlpha;
    for (uint32_t i = 0; i < mapLength; ++i, src += mapEntryBytes) {
      const uint32_t index = mapFirst + i;
      if (index > 255) break;  // pixel values are bytes: later entries are never used
      uint8_t* e = map.data() + 4 * index;
      switch (mapEntrySize) {
        case 8: e[0] = e[1] = e[2] = src[0]; e[3] = 0; break;
        case 15: Decode555(Le16(src), e, false); break;
        case 16: Decode555(Le16(src), e, alphaEntries); break;
        case 24: e[0] = src[0]; e[1] = src[1]; e[2] = src[2]; e[3] = 0; break;
        default: e[0] = src[0]; e[1] = src[1]; e[2] = src[2]; e[3] = alphaEntries ? src[3] : 0; break;
      }
    }
  } else {
    switch (depth) {
      case 8: kind = PixelKind::Grey8; break;
      case 15: kind = PixelKind::Rgb555; break;
      case 16:
        if (imageType == 3 || imageType == 11) {
          kind = PixelKind::GreyAlpha16;  // a grey picture with an alpha byte
        } else {
          kind = ((descriptor & 15) != 0 && attributeAlpha) ? PixelKind::Rgb555Alpha : PixelKind::Rgb555;
        }
        break;
      case 24: kind = PixelKind::Bgr24; break;
      default: kind = PixelKind::Bgra32; break;
    }
  }

  // ---- pixels ---------------------------------------------------------------
  if (!cHost.InitializeDIB(width, height)) return false;
  const bool topFirst = (descriptor & 0x20) != 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  const size_t stride = static_cast<size_t>(width) * 4;
  uint8_t* bits = cHost.BitsPointer();
  const uint8_t* src = d + pixelStart;
  const uint8_t* const end = d + len;

  for (int32_t r = 0; r < height; ++r) {
    // Data row r is the picture's top row r (top first) or its bottom row r;
    // the surface keeps the bottom row first in memory.
    uint8_t* row = bits + static_cast<size_t>(topFirst ? height - 1 - r : r) * stride;
    if (!runLength) {
      if (static_cast<uint64_t>(end - src) < static_cast<uint64_t>(width) * bytesPerPixel) {
        cHost.DestroyDIB();
        return false;
      }
      DecodePixels(kind, src, row, width, map.data());
      src += static_cast<size_t>(width) * bytesPerPixel;
    } else {
      int32_t x = 0;
      while (x < width) {
        if (src >= end) {
          cHost.DestroyDIB();
          return false;
        }
        const uint8_t h = *src++;
        const int32_t count = (h & 127) + 1;
        // A packet never continues into the next row.
        if (count > width - x) {
          cHost.DestroyDIB();
          return false;
        }
        const size_t need = (h & 128) ? bytesPerPixel : static_cast<size_t>(count) * bytesPerPixel;
        if (static_cast<size_t>(end - src) < need) {
          cHost.DestroyDIB();
          return false;
        }
        uint8_t* dst = row + static_cast<size_t>(x) * 4;
        if (h & 128) {
          DecodePixels(kind, src, dst, 1, map.data());
          RepeatPixel(dst, count);
        } else {
          DecodePixels(kind, src, dst, count, map.data());
        }
        src += need;
        x += count;
      }
    }
    if (rightToLeft) ReverseRow(row, width);
  }

  bool hasAlpha = false;
  modParsers::ClassifyAlpha(bits, width, height, true, hasAlpha, alphaType);
  cHost.SetAlpha(hasAlpha);
  cHost.SetImageType(ImageTypes::TGA);
  return true;
}

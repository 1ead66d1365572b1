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
#include "platform/base/picture_admission.h"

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

// Whether `type` (a header's third byte) is an image type the reader takes:
// colour-mapped, true-colour or grey, raw or run-length.
bool IsImageType(uint8_t type) {
  return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
}

// Bytes of one stored value of `bits` bits (pixel or colour map entry); 0 for
// a size TGA does not use.
uint32_t BytesPerValue(uint8_t bits) {
  switch (bits) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// The 18-byte header's fields and the sizes derived from them.
struct Header {
  uint32_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t imageType = 0;
  uint32_t mapFirst = 0;
  uint32_t mapLength = 0;
  uint8_t mapEntrySize = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;
  bool colourMapped = false;
  bool runLength = false;
  uint32_t bytesPerPixel = 0;
  uint32_t mapEntryBytes = 0;
  // Where the pixel data starts: after the header, the ID and the colour map.
  uint64_t pixelStart = 0;
};

// Reads and checks the header of the `len` bytes at d: an image type the
// reader knows (colour-mapped, true-colour or grey, raw or run-length), both
// sides at least 1, a pixel depth of 8, 15, 16, 24 or 32 (8 for colour-mapped
// pictures, which need a colour map), a colour map of at least one entry of a
// known size, and data long enough for the ID, the colour map, the raw pixels
// (run-length pixels are checked as they are read) and a footer it ends with.
// Every size is computed in 64 bits. False when any check fails.
//
// `d` may hold the header alone when `footerBytes` is given (0 or 26, the
// footer the data ends with): the data is then `len` bytes long, of which
// only the 18 header bytes are read.
bool ReadHeader(const uint8_t* d, uint64_t len, Header& h, int footerBytes = -1) {
  if (len <= 18) return false;
  h.idLength = d[0];
  h.mapType = d[1];
  h.imageType = d[2];
  h.mapFirst = Le16(d + 3);
  h.mapLength = Le16(d + 5);
  h.mapEntrySize = d[7];
  h.width = Le16(d + 12);
  h.height = Le16(d + 14);
  h.depth = d[16];
  h.descriptor = d[17];

  h.colourMapped = h.imageType == 1 || h.imageType == 9;
  h.runLength = (h.imageType & 8) != 0;
  if (!IsImageType(h.imageType)) return false;
  if (h.width < 1 || h.height < 1) return false;
  h.bytesPerPixel = BytesPerValue(h.depth);
  if (h.bytesPerPixel == 0) return false;
  if (h.colourMapped && h.depth != 8) return false;
  if (h.colourMapped && h.mapType != 1) return false;
  uint64_t mapBytes = 0;
  if (h.mapType == 1) {
    if (h.mapLength < 1) return false;
    h.mapEntryBytes = BytesPerValue(h.mapEntrySize);
    if (h.mapEntryBytes == 0) return false;
    // The colour map holds mapLength entries; the first stands for the pixel
    // value mapFirst.
    mapBytes = uint64_t{h.mapLength} * h.mapEntryBytes;
  }
  const uint64_t pixelCount = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height);
  const uint64_t rawPixelBytes = pixelCount * h.bytesPerPixel;
  if (footerBytes < 0) footerBytes = len > 23 && FindFooterText(d, len, 22) != SIZE_MAX ? kFooterBytes : 0;
  h.pixelStart = 18 + uint64_t{h.idLength} + mapBytes;
  return h.pixelStart + (h.runLength ? 0 : rawPixelBytes) + static_cast<uint64_t>(footerBytes) <= len;
}

// How the alpha of a picture is read and what it is.
struct AlphaUse {
  // Whether the attribute alpha (16-bit values, 32-bit colour map entries)
  // is used.
  bool attributeAlpha = true;
  // What the alpha bytes are, for the classification (0: its guess).
  int32_t alphaType = 0;
};

// The attributes type of a TGA 2.0 extension area, -1 without one: 0 to 2
// say the attribute bits carry no alpha, 3 straight alpha, 4 premultiplied.
// The footer's offset is the file's word only: the whole area must lie
// inside the data, before its last byte, and give its own size.
int ExtensionAttributesType(const uint8_t* d, size_t len) {
  if (len <= 43) return -1;
  const size_t text = FindFooterText(d, len, 30);
  if (text == SIZE_MAX || text < 8) return -1;
  const uint64_t ext = Le32(d + text - 8);
  if (ext > 0 && ext + kExtensionAreaSize < len && Le16(d + ext) == kExtensionAreaSize) return d[ext + 494];
  return -1;
}

// The alpha of the `len` bytes at d from their extension area and the
// header's descriptor. TGA alpha is straight unless the extension area says
// premultiplied; a file without one that declares alpha bits in its
// descriptor is straight too. Only a file that says neither (or gives
// another attributes type) leaves it to the classification's guess.
AlphaUse ReadAlphaUse(const uint8_t* d, size_t len, uint8_t descriptor) {
  const int attributesType = ExtensionAttributesType(d, len);
  AlphaUse use;
  use.attributeAlpha = attributesType < 0 || attributesType > 2;
  if (attributesType == 3 || (attributesType < 0 && (descriptor & 15) != 0)) use.alphaType = modParsers::kAlphaStraight;
  if (attributesType == 4) use.alphaType = modParsers::kAlphaPremultiplied;
  return use;
}

// How many pixels the pixel data (from the header's pixelStart to `len`)
// can fill: whole rows of raw values, or of run-length packets, of which a
// row needs at least one a 128 pixels (a packet covers 128 at most and
// never runs on into the next row), each a header byte and a pixel value.
uint64_t PixelsTheDataHolds(const Header& h, uint64_t len) {
  const uint64_t data = len > h.pixelStart ? len - h.pixelStart : 0;
  const uint64_t width = static_cast<uint64_t>(h.width);
  if (!h.runLength) return admission::PixelsInRows(data, width * h.bytesPerPixel, width * h.bytesPerPixel, width);
  const uint64_t rowBytes = (width + 127) / 128 * (1 + h.bytesPerPixel);
  return admission::PixelsInRows(data, rowBytes, rowBytes, width);
}

// Run-length rows need at least one packet header and one pixel value per
// 128 pixels; false for data that cannot hold that much (checked before the
// surface is allocated). Always true for raw pixels, whose bytes the header
// check found.
bool RunsCanFit(const Header& h, uint64_t len) {
  return !h.runLength ||
         PixelsTheDataHolds(h, len) >= static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height);
}

// Fills `map` (B, G, R, A per pixel value) from the colour map of a
// colour-mapped picture at d, which ReadHeader found inside the data.
// Entries for pixel values above 255 are never used and not read.
void ReadColourMap(const uint8_t* d, const Header& h, bool attributeAlpha, std::array<uint8_t, 256 * 4>& map) {
  const uint8_t* src = d + 18 + h.idLength;
  for (uint32_t i = 0; i < h.mapLength; ++i, src += h.mapEntryBytes) {
    const uint32_t index = h.mapFirst + i;
    if (index > 255) break;  // pixel values are bytes: later entries are never used
    uint8_t* e = map.data() + 4 * index;
    switch (h.mapEntrySize) {
      case 8: e[0] = e[1] = e[2] = src[0]; e[3] = 0; break;
      case 15: Decode555(Le16(src), e, false); break;
      case 16: Decode555(Le16(src), e, attributeAlpha); break;
      case 24: e[0] = src[0]; e[1] = src[1]; e[2] = src[2]; e[3] = 0; break;
      default: e[0] = src[0]; e[1] = src[1]; e[2] = src[2]; e[3] = attributeAlpha ? src[3] : 0; break;
    }
  }
}

// How the header's stored pixel values are decoded.
PixelKind KindOf(const Header& h, bool attributeAlpha) {
  if (h.colourMapped) return PixelKind::Index8;
  switch (h.depth) {
    case 8: return PixelKind::Grey8;
    case 15: return PixelKind::Rgb555;
    case 16:
      // A grey picture with an alpha byte, else 5-bit colours.
      if (h.imageType == 3 || h.imageType == 11) return PixelKind::GreyAlpha16;
      return ((h.descriptor & 15) != 0 && attributeAlpha) ? PixelKind::Rgb555Alpha : PixelKind::Rgb555;
    case 24: return PixelKind::Bgr24;
    default: return PixelKind::Bgra32;
  }
}

// The pixels a picture's rows are decoded with: their kind, the colour map
// and the header.
struct RowDecoder {
  const Header& header;
  PixelKind kind;
  const uint8_t* map;
};

// Decodes one row of width raw pixels from src (advanced past them) into
// BGRA `row`; false when the data ends first.
bool DecodeRawRow(const RowDecoder& dec, const uint8_t*& src, const uint8_t* end, uint8_t* row) {
  const int32_t width = dec.header.width;
  const size_t bytes = static_cast<size_t>(width) * dec.header.bytesPerPixel;
  if (static_cast<uint64_t>(end - src) < static_cast<uint64_t>(bytes)) return false;
  DecodePixels(dec.kind, src, row, width, dec.map);
  src += bytes;
  return true;
}

// Decodes one row of run-length packets from src (advanced past them) into
// BGRA `row`; false when the data ends first or a packet runs past the row
// (a packet never continues into the next row).
bool DecodeRunLengthRow(const RowDecoder& dec, const uint8_t*& src, const uint8_t* end, uint8_t* row) {
  const int32_t width = dec.header.width;
  const uint32_t bytesPerPixel = dec.header.bytesPerPixel;
  int32_t x = 0;
  while (x < width) {
    if (src >= end) return false;
    const uint8_t h = *src++;
    const int32_t count = (h & 127) + 1;
    if (count > width - x) return false;
    const size_t need = (h & 128) ? bytesPerPixel : static_cast<size_t>(count) * bytesPerPixel;
    if (static_cast<size_t>(end - src) < need) return false;
    uint8_t* dst = row + static_cast<size_t>(x) * 4;
    if (h & 128) {
      DecodePixels(dec.kind, src, dst, 1, dec.map);
      RepeatPixel(dst, count);
    } else {
      DecodePixels(dec.kind, src, dst, count, dec.map);
    }
    src += need;
    x += count;
  }
  return true;
}

// Decodes every row from the pixel data [src, end) into the surface's bits
// (width x height BGRA pixels, bottom row first), in the order and direction
// the descriptor gives; false when the data does not hold them all.
bool DecodeRows(const RowDecoder& dec, const uint8_t* src, const uint8_t* end, uint8_t* bits) {
  const Header& h = dec.header;
  const bool topFirst = (h.descriptor & 0x20) != 0;
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  const size_t stride = static_cast<size_t>(h.width) * 4;
  for (int32_t r = 0; r < h.height; ++r) {
    // Data row r is the picture's top row r (top first) or its bottom row r;
    // the surface keeps the bottom row first in memory.
    uint8_t* row = bits + static_cast<size_t>(topFirst ? h.height - 1 - r : r) * stride;
    const bool decoded = h.runLength ? DecodeRunLengthRow(dec, src, end, row) : DecodeRawRow(dec, src, end, row);
    if (!decoded) return false;
    if (rightToLeft) ReverseRow(row, h.width);
  }
  return true;
}

}  // namespace

// A header the data could hold, as the reader takes it before it reads any
// pixel (the footer the data may end with is not looked for: raw pixels
// that leave no room for it make a header the reader refuses when the data
// ends with one, which a start does not show).
static bool HeaderTheDataCouldHold(std::span<const uint8_t> head, uint64_t length, Header& header) {
  return head.size() >= cTGAparser::kHeaderBytes && ReadHeader(head.data(), length, header, 0) &&
         RunsCanFit(header, length);
}

fileio::IoResult cTGAparser::StartRefusal(std::span<const uint8_t> head, uint64_t length) {
  if (head.size() < kHeaderBytes) {
    return head.size() < 3 || IsImageType(head[2]) ? fileio::IoResult{}
                                                   : fileio::IoResult::Because(fileio::Reason::NotAPicture);
  }
  Header header;
  if (!HeaderTheDataCouldHold(head, length, header)) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
  // Its picture is judged by the limits as the reader judges it before it
  // reads any pixel (a picture beyond the limits is no picture, whether or
  // not the data ends with a footer: told as too large).
  const fileio::IoResult sized = admission::Admit(header.width, header.height, 4, admission::kUnbounded);
  return sized.reason == fileio::Reason::PictureTooLarge ? sized : fileio::IoResult{};
}

bool cTGAparser::DeclaredSize(std::span<const uint8_t> head, uint64_t length, int64_t& width, int64_t& height) {
  Header header;
  if (!HeaderTheDataCouldHold(head, length, header)) return false;
  width = header.width;
  height = header.height;
  return true;
}

bool cTGAparser::LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset,
                            int64_t streamLength) {
  size_t first = 0, len = 0;
  if (!codecs::ResolveRange(inStream.size(), streamOffset, streamLength, first, len)) return false;
  const uint8_t* d = inStream.data() + first;

  Header header;
  if (!ReadHeader(d, len, header)) return false;
  AlphaUse alpha = ReadAlphaUse(d, len, header.descriptor);
  if (!RunsCanFit(header, len)) {
    cHost.DestroyDIB();
    return false;
  }
  std::array<uint8_t, 256 * 4> map{};
  if (header.colourMapped) ReadColourMap(d, header, alpha.attributeAlpha, map);
  const RowDecoder decoder{header, KindOf(header, alpha.attributeAlpha), map.data()};

  // TGA data has no signature: a header is taken as one only with the data
  // it declares (ReadHeader, RunsCanFit), so that other data is not told
  // as a picture too large; then the readers' admission decides.
  if (!codecs::SizeHost(cHost, header.width, header.height, PixelsTheDataHolds(header, len))) return false;
  uint8_t* bits = cHost.BitsPointer();
  if (!DecodeRows(decoder, d + header.pixelStart, d + len, bits)) {
    cHost.DestroyDIB();
    return false;
  }
  bool hasAlpha = false;
  modParsers::ClassifyAlpha(bits, header.width, header.height, true, hasAlpha, alpha.alphaType);
  cHost.SetAlpha(hasAlpha);
  cHost.SetImageType(ImageTypes::TGA);
  return true;
}

#include "codecs/cGIFparser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/gif_lzw.h"
#include "codecs/reader_util.h"
#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio_probe.h"

namespace {

using codecs::Le16;

// Raised (as a value, not an exception) when a block runs past the end of
// the data: the data is a GIF, but no picture can come from it.
struct Truncated {};

class Scanner {
 public:
  Scanner(const uint8_t* d, size_t len) : d_(d), len_(len) {}
  uint8_t At(size_t pos) const {
    if (pos >= len_) throw Truncated{};
    return d_[pos];
  }
  // Skips data sub-blocks starting at pos; returns the position of the
  // terminating 0 size byte.
  size_t SkipSubBlocks(size_t pos) const {
    for (;;) {
      const uint8_t size = At(pos);
      if (size == 0) return pos;
      pos += 1 + size;
    }
  }

 private:
  const uint8_t* d_;
  size_t len_;
};

bool SignatureMatches(const uint8_t* d) {
  char s[6];
  for (int i = 0; i < 6; ++i) {
    char c = static_cast<char>(d[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    s[i] = c;
  }
  return std::memcmp(s, "gif89a", 6) == 0 || std::memcmp(s, "gif87a", 6) == 0;
}

// Where the first image lies and what it takes from the blocks before it,
// all positions from the start of the GIF data.
struct FirstImage {
  size_t start = 0;        // its separator ","
  size_t codeSizeAt = 0;   // its LZW code size, the data sub-blocks after it
  size_t end = 0;          // the 0 that ends its data sub-blocks
  size_t tableAt = 0;      // the colour table it uses
  uint32_t colourCount = 0;  // entries of that table; 0: none
  int32_t transparentIndex = -1;
};

// The blocks from the end of the logical screen (and its global table) up
// to the first image, which `image.start` then holds; the last graphic
// control extension before it gives the transparent index. Every extension
// is skipped as its sub-blocks up to the empty one: for a graphic control
// block laid out as the format fixes it (4 bytes, then the 0) those are its
// 8 bytes; an application extension's first block is skipped whatever its
// size. Zeros between the blocks are passed over, up to
// imageio::kGifStrayZeros of them. False when a byte that starts no block,
// one zero too many, or the end of the data comes before any image;
// Truncated when the data ends inside a block.
bool ScanToFirstImage(const Scanner& scan, size_t len, FirstImage& image) {
  size_t pos = 13;
  uint64_t zeros = 0;
  const uint8_t screenFlags = scan.At(10);
  if (screenFlags & 0x80) {
    image.colourCount = 1u << ((screenFlags & 7) + 1);
    image.tableAt = 13;
    pos += 3 * static_cast<size_t>(image.colourCount);
  }
  for (;;) {
    if (pos >= len) return false;
    const uint8_t b = scan.At(pos);
    if (b == 0x2C) break;
    if (b == 0x00) {
      if (++zeros > imageio::kGifStrayZeros) return false;
      ++pos;
      continue;
    }
    if (b != 0x21) return false;
    const uint8_t label = scan.At(pos + 1);
    const uint8_t firstBlock = scan.At(pos + 2);
    if (label == 0xF9 && firstBlock >= 4) {
      // Packed byte (bit 0: a transparent colour), delay, index.
      const bool transparent = (scan.At(pos + 3) & 1) != 0;
      image.transparentIndex = transparent ? scan.At(pos + 6) : -1;
    }
    const size_t blocks = label == 0xFF ? pos + 3 + size_t{firstBlock} : pos + 2;
    pos = scan.SkipSubBlocks(blocks) + 1;
  }
  image.start = pos;
  return true;
}

// The first image's descriptor, its local table (which replaces the global
// one) and the extent of its data; Truncated when the data ends inside them.
void ScanImage(const Scanner& scan, FirstImage& image) {
  const uint8_t imageFlags = scan.At(image.start + 9);
  size_t p = image.start + 10;
  if (imageFlags & 0x80) {
    image.colourCount = 1u << ((imageFlags & 7) + 1);
    image.tableAt = p;
    p += 3 * static_cast<size_t>(image.colourCount);
  }
  image.codeSizeAt = p;
  image.end = scan.SkipSubBlocks(p + 1);
  // The colour table the image uses must be present in full.
  if (image.colourCount > 0) scan.At(image.tableAt + 3 * static_cast<size_t>(image.colourCount) - 1);
}

// The image's data sub-blocks gathered and LZW-decoded into `pixels` colour
// indexes. False when the data cannot be decoded; bad_alloc when memory
// runs out.
bool DecodeIndexes(const uint8_t* d, const FirstImage& image, uint64_t pixels, std::vector<uint8_t>& indexes) {
  std::vector<uint8_t> lzw;
  lzw.reserve(image.end - image.codeSizeAt);
  for (size_t q = image.codeSizeAt + 1; d[q] != 0; q += 1 + d[q]) lzw.insert(lzw.end(), d + q + 1, d + q + 1 + d[q]);
  return codecs::GifLzwDecode(lzw.data(), lzw.size(), d[image.codeSizeAt], pixels, indexes);
}

// The colour of every index, as surface pixels: indexes beyond the table
// are opaque black, the transparent index is transparent.
void MakePalette(const uint8_t* d, const FirstImage& image, uint32_t (&palette)[256]) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t px[4] = {0, 0, 0, 255};
    if (i < image.colourCount) {
      const uint8_t* e = d + image.tableAt + 3 * i;
      px[0] = e[2], px[1] = e[1], px[2] = e[0];
    }
    if (static_cast<int32_t>(i) == image.transparentIndex) px[0] = px[1] = px[2] = px[3] = 0;
    std::memcpy(&palette[i], px, 4);
  }
}

// The indexes, in data order, into the host's rows; an interlaced image
// stores every 8th row from 0, every 8th from 4, every 4th from 2, then
// every 2nd from 1.
void PaintRows(const std::vector<uint8_t>& indexes, const uint32_t (&palette)[256], bool interlaced, c32bppDIB& host) {
  static constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kPassStep[4] = {8, 8, 4, 2};
  const int32_t width = host.Width(), height = host.Height();
  int32_t pass = 0, y = 0;
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int32_t r = 0; r < height; ++r) {
    if (interlaced) {
      while (y >= height) {
        ++pass;
        y = kPassStart[pass];
      }
    } else {
      y = r;
    }
    uint8_t* row = host.BitsPointer() + static_cast<size_t>(height - 1 - y) * stride;
    const uint8_t* idx = indexes.data() + static_cast<size_t>(r) * width;
    for (int32_t x = 0; x < width; ++x) std::memcpy(row + 4 * x, &palette[idx[x]], 4);
    if (interlaced) y += kPassStep[pass];
  }
}

}  // namespace

bool cGIFparser::LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset,
                            int64_t streamLength) {
  size_t first = 0, len = 0;
  if (!codecs::ResolveRange(inStream.size(), streamOffset, streamLength, first, len)) return false;
  const uint8_t* d = inStream.data() + first;
  if (len < 6 || !SignatureMatches(d)) return false;

  const Scanner scan(d, len);
  FirstImage image;
  try {
    if (!ScanToFirstImage(scan, len, image)) return false;
    ScanImage(scan, image);
  } catch (const Truncated&) {
    cHost.DestroyDIB();
    return true;
  }
  if (image.end - image.start < 3 || image.colourCount == 0) return false;

  const int32_t width = Le16(d + image.start + 5);
  const int32_t height = Le16(d + image.start + 7);
  const bool interlaced = (d[image.start + 9] & 0x40) != 0;
  if (width < 1 || height < 1) return false;

  // The picture is admitted before its colour indexes are decoded: by its
  // size, and by what its LZW data (at most the sub-blocks' bytes) can
  // cover: a code takes at least one bit and stands for at most the longest
  // string.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t canHold = admission::Expanded(image.end - image.codeSizeAt, 8 * admission::kLzwLongestString);
  if (const fileio::IoResult admitted = admission::Admit(width, height, 4, canHold); !admitted) {
    cHost.NoteLoadFailure(admitted);
    return false;
  }
  std::vector<uint8_t> indexes;
  try {
    if (!DecodeIndexes(d, image, pixels, indexes)) return false;
  } catch (const std::bad_alloc&) {
    return codecs::NoMemoryFor(cHost, width, height);
  }
  if (!codecs::SizeHost(cHost, width, height, canHold)) return false;

  uint32_t palette[256];
  MakePalette(d, image, palette);
  PaintRows(indexes, palette, interlaced, cHost);
  // Without a transparent index every pixel is opaque already.
  cHost.SetAlpha(image.transparentIndex >= 0);
  cHost.SetImageType(ImageTypes::GIF);
  return true;
}

fileio::IoResult cGIFparser::StartRefusal(std::span<const uint8_t> head) {
  // The header probe walks the blocks to the first image as this reader
  // does, and gives no size where the two could part.
  const imageio::DeclaredSize image = imageio::ProbeHeader(head.data(), head.size()).declared;
  if (image.empty()) return {};
  const fileio::IoResult sized = admission::Admit(image.width, image.height, 4, admission::kUnbounded);
  return sized.reason == fileio::Reason::PictureTooLarge ? sized : fileio::IoResult{};
}

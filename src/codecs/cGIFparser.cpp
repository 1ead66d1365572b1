#include "codecs/cGIFparser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/gif_lzw.h"
#include "codecs/reader_util.h"
#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"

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

}  // namespace

bool cGIFparser::LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset,
                            int64_t streamLength) {
  size_t first = 0, len = 0;
  if (!codecs::ResolveRange(inStream.size(), streamOffset, streamLength, first, len)) return false;
  const uint8_t* d = inStream.data() + first;
  if (len < 6 || !SignatureMatches(d)) return false;

  const Scanner scan(d, len);
  size_t imageStart = 0, codeSizePos = 0, imageEnd = 0, tablePos = 0;
  uint32_t colourCount = 0;
  bool transparent = false;
  int32_t transparentIndex = -1;
  try {
    // Logical screen descriptor and global colour table.
    size_t headerEnd = 13;
    const uint8_t screenFlags = scan.At(10);
    if (screenFlags & 0x80) {
      colourCount = 1u << ((screenFlags & 7) + 1);
      headerEnd = 13 + 3 * static_cast<size_t>(colourCount);
      tablePos = 13;
    }
    // Blocks up to the first image.
    size_t pos = headerEnd;
    for (;;) {
      if (pos >= len) return false;
      const uint8_t b = d[pos];
      if (b == 0x00) {
        ++pos;
      } else if (b == 0x21) {
        const uint8_t label = scan.At(pos + 1);
        if (label == 0xFF) {
          const size_t afterFirst = pos + 3 + scan.At(pos + 2);
          pos = scan.SkipSubBlocks(afterFirst) + 1;
        } else if (label == 0xF9) {
          transparent = (scan.At(pos + 3) & 1) != 0;
          if (transparent) transparentIndex = scan.At(pos + 6);
          pos += 8;
        } else {
          pos = scan.SkipSubBlocks(pos + 2) + 1;
        }
      } else if (b == 0x2C) {
        break;
      } else {
        return false;
      }
    }
    // The first image: descriptor, local colour table, code size, data.
    imageStart = pos;
    const uint8_t imageFlags = scan.At(imageStart + 9);
    size_t p = imageStart + 10;
    if (imageFlags & 0x80) {
      colourCount = 1u << ((imageFlags & 7) + 1);
      tablePos = p;
      p += 3 * static_cast<size_t>(colourCount);
    }
    codeSizePos = p;
    imageEnd = scan.SkipSubBlocks(p + 1);
    // The colour table the image uses must be present in full.
    if (colourCount > 0) scan.At(tablePos + 3 * static_cast<size_t>(colourCount) - 1);
  } catch (const Truncated&) {
    cHost.DestroyDIB();
    return true;
  }
  if (imageEnd - imageStart < 3 || colourCount == 0) return false;
  if (!transparent) transparentIndex = -1;

  const int32_t width = Le16(d + imageStart + 5);
  const int32_t height = Le16(d + imageStart + 7);
  const bool interlaced = (d[imageStart + 9] & 0x40) != 0;
  if (width < 1 || height < 1) return false;

  // The picture is admitted before its colour indexes are decoded: by its
  // size, and by what its LZW data (at most the sub-blocks' bytes) can
  // cover: a code takes at least one bit and stands for at most the longest
  // string.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t canHold = admission::Expanded(imageEnd - codeSizePos, 8 * admission::kLzwLongestString);
  if (const fileio::IoResult admitted = admission::Admit(width, height, 4, canHold); !admitted) {
    cHost.NoteLoadFailure(admitted);
    return false;
  }

  // Gather the image's data sub-blocks and decode them.
  std::vector<uint8_t> lzw;
  std::vector<uint8_t> indexes;
  try {
    lzw.reserve(imageEnd - codeSizePos);
    for (size_t q = codeSizePos + 1; d[q] != 0; q += 1 + d[q]) lzw.insert(lzw.end(), d + q + 1, d + q + 1 + d[q]);
    if (!codecs::GifLzwDecode(lzw.data(), lzw.size(), d[codeSizePos], pixels, indexes)) return false;
  } catch (const std::bad_alloc&) {
    return codecs::NoMemoryFor(cHost, width, height);
  }

  std::vector<uint8_t>().swap(lzw);
  if (!codecs::SizeHost(cHost, width, height, canHold)) return false;

  // The colour of every index; indexes beyond the table are opaque black,
  // the transparent index is transparent.
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t px[4] = {0, 0, 0, 255};
    if (i < colourCount) {
      const uint8_t* e = d + tablePos + 3 * i;
      px[0] = e[2], px[1] = e[1], px[2] = e[0];
    }
    if (static_cast<int32_t>(i) == transparentIndex) px[0] = px[1] = px[2] = px[3] = 0;
    std::memcpy(&palette[i], px, 4);
  }

  // Rows in data order; an interlaced image stores every 8th row from 0,
  // every 8th from 4, every 4th from 2, then every 2nd from 1.
  static constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kPassStep[4] = {8, 8, 4, 2};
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
    uint8_t* row = cHost.BitsPointer() + static_cast<size_t>(height - 1 - y) * stride;
    const uint8_t* idx = indexes.data() + static_cast<size_t>(r) * width;
    for (int32_t x = 0; x < width; ++x) std::memcpy(row + 4 * x, &palette[idx[x]], 4);
    if (interlaced) y += kPassStep[pass];
  }

  // Without a transparent index every pixel is opaque already.
  cHost.SetAlpha(transparentIndex >= 0);
  cHost.SetImageType(ImageTypes::GIF);
  return true;
}

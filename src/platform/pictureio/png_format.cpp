/*
 * Checks a PNG's IHDR chunk and sizes its rows, then inflates only as much of the image data as
 * the first row needs. ReadHeaderChunk verifies the chunk's length, type and CRC before ReadHeader
 * checks its fields through Valid. FirstRowBytes gives the byte count that InflateFirstRow stops
 * at, and that function reports the row's filter byte and whether the data held the row whole,
 * ended early or broke.
 */
#include "platform/pictureio/png_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio_internal.h"

namespace imageio::png {

using detail::U32BE;

// Colour type 3 stops at 8 bits, and types 2, 4 and 6 take only 8 or 16, so a pair like (2, 4) is
// refused.
bool AllowedPair(uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6: return bitDepth == 8 || bitDepth == 16;
    default: return false;
  }
}

bool Valid(const Header& h) {
  return h.width > 0 && h.height > 0 && h.interlace <= 1 && AllowedPair(h.colorType, h.bitDepth);
}

// `data` is the 13-byte IHDR body; bytes 10 and 11 (compression and filter method) must be zero,
// and `header` is written only on success.
bool ReadHeader(const uint8_t* data, Header& header) {
  const uint32_t width = U32BE(data), height = U32BE(data + 4);
  // Sides beyond 2^31 - 1 read as negative, which Valid refuses.
  Header h;
  h.width = static_cast<int32_t>(width);
  h.height = static_cast<int32_t>(height);
  h.bitDepth = data[8];
  h.colorType = data[9];
  h.interlace = data[12];
  if (data[10] != 0 || data[11] != 0 || !Valid(h)) return false;
  header = h;
  return true;
}

// Layout is length (4), type (4), body (13), CRC (4); the CRC covers type and body, 17 bytes, and
// is stored at offset 21.
bool ReadHeaderChunk(const uint8_t* chunk, Header& header) {
  if (U32BE(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return false;
  if (static_cast<uint32_t>(crc32(0, chunk + 4, 17)) != U32BE(chunk + 21)) return false;
  return ReadHeader(chunk + 8, header);
}

int Channels(uint8_t colorType) {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// An interlaced first pass holds every eighth column; for example width 10, RGB, 8 bits gives 2
// columns, 48 bits, 6 bytes, plus 1 filter byte, so 7.
uint64_t FirstRowBytes(const Header& h) {
  const uint64_t width = static_cast<uint64_t>(std::max(h.width, 0));
  const uint64_t columns = h.interlace != 0 ? (width + 7) / 8 : width;
  return 1 + (columns * static_cast<uint64_t>(Channels(h.colorType)) * h.bitDepth + 7) / 8;
}

uint64_t PixelsFilled(const Header& h, uint64_t dataBytes) {
  const uint64_t width = static_cast<uint64_t>(std::max(h.width, 0));
  const uint64_t rowBytes = 1 + (width * static_cast<uint64_t>(Channels(h.colorType)) * h.bitDepth + 7) / 8;
  return admission::PixelsInRows(admission::Expanded(dataBytes, admission::kDeflateRatio), rowBytes, rowBytes, width);
}

bool IsChunkType(const uint8_t* type) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = type[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

FirstRow InflateFirstRow(const std::vector<std::span<const uint8_t>>& data, uint64_t rowBytes) {
  FirstRow row;
  z_stream zs{};
  // A zero row size or a failed init returns the default row.
  if (rowBytes == 0 || inflateInit(&zs) != Z_OK) return row;
  uint8_t out[16384];
  uint64_t produced = 0;
  size_t next = 0, offset = 0;  // the piece, and how much of it zlib has had
  for (;;) {
    if (zs.avail_in == 0) {
      while (next < data.size() && offset == data[next].size()) {
        ++next;
        offset = 0;
      }
      if (next == data.size()) break;
      // Pieces are fed in slices of at most 2^30 bytes so the count fits zlib's uInt.
      const size_t part = std::min<size_t>(data[next].size() - offset, size_t{1} << 30);
      zs.next_in = const_cast<Bytef*>(data[next].data() + offset);
      zs.avail_in = static_cast<uInt>(part);
      offset += part;
    }
    // Output room never exceeds what the row still lacks, so inflation stops at the row's end.
    const uInt room = static_cast<uInt>(std::min<uint64_t>(sizeof out, rowBytes - produced));
    zs.next_out = out;
    zs.avail_out = room;
    const int r = inflate(&zs, Z_NO_FLUSH);
    const uInt got = room - zs.avail_out;
    if (produced == 0 && got > 0) row.filter = out[0];
    produced += got;
    if (produced == rowBytes) {
      row.outcome = FirstRowOutcome::Whole;
    } else if (r == Z_STREAM_END) {
      row.outcome = FirstRowOutcome::Ends;
    } else if (r == Z_OK || (r == Z_BUF_ERROR && zs.avail_in == 0)) {
      continue;
    } else if (r != Z_MEM_ERROR) {
      row.outcome = FirstRowOutcome::Breaks;
    }
    break;
  }
  inflateEnd(&zs);
  return row;
}

}  // namespace imageio::png

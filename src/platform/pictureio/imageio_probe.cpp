#include "platform/pictureio/imageio_probe.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/base/picture_admission.h"

#include "platform/pictureio/imageio_internal.h"
#include "platform/pictureio/png_format.h"

namespace imageio {
namespace {

using detail::U16;
using detail::U16BE;
using detail::U32;
using detail::U32BE;

HeaderProbe Sized(int64_t width, int64_t height) { return {{width, height}, 0}; }
// The header lies beyond the bytes given: `need` of them are wanted.
HeaderProbe Needs(uint64_t need) { return {{}, need}; }
// The structure shows a damaged file before any header.
HeaderProbe Damaged() { return {{}, 0, true}; }
constexpr HeaderProbe kNone{};

// PNG: the signature and then the header chunk, 13 bytes long, with its
// check sum, as the decoders take it (png::ReadHeaderChunk); a header
// after other chunks gives no size. The chunks are walked on up to the
// first image data that holds data, as the PNG reader walks them: while
// chunks that are no chunks (zeros) after a header run on to the end of
// the bytes given, more are needed (a size found stands meanwhile), until
// they end or pass png::kStrayChunkBytes, so that the start shows whether
// they pass it, which the start judgements of both decoders refuse.
HeaderProbe ProbePng(const uint8_t* d, size_t size) {
  constexpr size_t kEnd = 8 + 8 + 13 + 4;
  if (size < kEnd) return Needs(kEnd);
  HeaderProbe found = kNone;
  bool header = false, inStray = false;
  uint64_t stray = 0;
  for (uint64_t pos = 8;;) {
    if (pos + 8 > size) {
      if (inStray) found.need = pos + 8;
      return found;
    }
    const uint64_t length = U32BE(d + pos);
    const uint8_t* type = d + pos + 4;
    inStray = !png::IsChunkType(type);
    if (inStray) {
      // Before a header, no chunk is damage for both decoders.
      stray += 12 + length;
      if (!header || stray > png::kStrayChunkBytes) return found;
    } else if (!header && std::memcmp(type, "IHDR", 4) == 0) {
      png::Header h;
      if (pos + 25 > size || !png::ReadHeaderChunk(d + pos, h)) return found;
      header = true;
      if (pos == 8) found = Sized(h.width, h.height);
    } else if (length > INT32_MAX || std::memcmp(type, "IEND", 4) == 0 ||
               (length > 0 && std::memcmp(type, "IDAT", 4) == 0)) {
      return found;
    }
    pos += 12 + length;
  }
}

// GIF: the logical screen and its colour table, then the blocks before the
// first image, and the image's own size from its descriptor (the size the
// program's GIF reader decodes). Every extension, whatever its label and the
// size of its first block, is walked as sub-blocks up to the empty one, as
// the platform decoder walks it and the program's reader walks every layout
// but one: an application extension whose first block is empty, where the
// program's reader skips the sub-blocks after it and the platform decoder
// ends it. Where the readers part, or the blocks break, no size is given.
// A picture with no colour table at all gives none. A byte that starts no
// block before the first image (but a 0, which the program's reader passes
// over) ends the file for both readers, which then hold no picture: the
// file is damaged there, and so is one with more than kGifStrayZeros zeros
// between its blocks before the first image.
HeaderProbe ProbeGif(const uint8_t* d, size_t size) {
  if (size < 13) return Needs(13);
  const bool globalTable = (d[10] & 0x80) != 0;
  uint64_t pos = 13, zeros = 0;
  if (globalTable) pos += 3 * (uint64_t{1} << ((d[10] & 7) + 1));
  for (;;) {
    if (pos >= size) return Needs(pos + 1);
    const uint8_t b = d[pos];
    if (b == 0x00) {
      if (++zeros > kGifStrayZeros) return Damaged();
      ++pos;
    } else if (b == 0x21) {
      if (pos + 3 > size) return Needs(pos + 3);
      if (d[pos + 1] == 0xFF && d[pos + 2] == 0) return kNone;
      // The sub-blocks from the label on, to the 0 that ends them.
      uint64_t at = pos + 2;
      for (; at < size && d[at] != 0; at += 1 + uint64_t{d[at]}) {
      }
      if (at >= size) return Needs(at + 1);
      pos = at + 1;
    } else if (b == 0x2C) {
      if (pos + 10 > size) return Needs(pos + 10);
      const uint32_t width = U16(d + pos + 5), height = U16(d + pos + 7);
      const bool localTable = (d[pos + 9] & 0x80) != 0;
      if (width < 1 || height < 1 || (!globalTable && !localTable)) return kNone;
      return Sized(width, height);
    } else {
      return Damaged();
    }
  }
}

// BMP: the information header whole (and the colour masks that follow a
// short one), as the readers take it: 16-bit sides in the core header,
// 32-bit ones (a negative height for rows from the top) in the others; a
// depth and compression the readers know.
HeaderProbe ProbeBmp(const uint8_t* d, size_t size) {
  if (size < 18) return Needs(18);
  const uint64_t headerSize = U32(d + 14);
  if (headerSize < 12) return kNone;
  const uint64_t headerEnd = 14 + headerSize;
  if (headerEnd > size) return Needs(headerEnd);
  const uint8_t* h = d + 14;
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0;
  bool os2 = true;
  if (headerSize == 12) {
    width = U16(h + 4);
    height = U16(h + 6);
    bits = U16(h + 10);
  } else {
    if (headerSize < 16) return kNone;
    const int32_t w = static_cast<int32_t>(U32(h + 4)), ht = static_cast<int32_t>(U32(h + 8));
    if (ht == INT32_MIN) return kNone;
    width = w;
    height = ht < 0 ? -int64_t{ht} : ht;
    bits = U16(h + 14);
    if (headerSize >= 20) compression = U32(h + 16);
    os2 = headerSize == 64 || headerSize < 40;
  }
  // Compressions: none, run lengths of 8 or 4 bits, masks (three or four).
  if (os2 && compression > 2) return kNone;
  if (!os2 && (compression == 3 || compression == 6)) {
    const uint64_t masks = compression == 6 ? 4 : 3;
    uint64_t masksEnd = headerEnd;
    if (headerSize < 52) {
      masksEnd = headerEnd + 4 * masks;
    } else if (masks == 4 && headerSize < 56) {
      masksEnd = headerEnd + 4;
    }
    if (masksEnd > size) return Needs(masksEnd);
  }
  if (width < 1 || height < 1) return kNone;
  switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return kNone;
  }
  switch (compression) {
    case 0: break;
    case 1: if (bits != 8) return kNone; break;
    case 2: if (bits != 4) return kNone; break;
    case 3:
    case 6: if (bits != 16 && bits != 32) return kNone; break;
    default: return kNone;
  }
  return Sized(width, height);
}

// JPEG: the markers after the start, walked as the decoder reads them up to
// its first scan header: bytes that are no marker are passed over (as are
// fill bytes and stuffed zeros), markers without a length stand alone, a
// segment's length leads to the next one. The frame header (of a baseline,
// extended, progressive or arithmetic-coded picture) gives the size, which
// is told at once; the walk goes on to the scan header, where the header a
// decoder reads ends. A marker the decoder refuses (a second start, an end,
// a scan before a frame, a frame it cannot decode, one it does not know, a
// table segment too short) ends the walk.
//
// The walk is bounded by what the segments account for: the bytes outside
// them (stray bytes, stuffed zeros, fill bytes before a marker and markers
// without a length) may come to kJpegStrayBytes in all. The decoder passes
// over any number of them (stray bytes with a warning, the others without a
// word), but no writer puts more than a few there: encoders write segment
// after segment, and the stray bytes the decoder's warnings report in real
// files before a frame header are one or two before the tables (webcams), a
// few dozen from a small encoder's slip, and a few hundred before a comment
// (a network camera); fill bytes and restart markers come one or a few at a
// time. Allowing 64 KiB (a hundred times the most seen, and the start the
// source cache reads first anyway) refuses none of them, while a file of a
// start and then anything but segments (zeros, fill bytes, restart markers)
// is told damaged having read at most twice that. Past the allowance before
// a frame header the file is damaged (an absurd one: the decoder would
// still look on); after it, the size stands and the walk ends (the decoders
// judge the rest). Segments count for nothing, however long: a picture
// behind megabytes of metadata is read.
constexpr uint64_t kJpegStrayBytes = uint64_t{64} << 10;

HeaderProbe ProbeJpeg(const uint8_t* d, size_t size) {
  HeaderProbe found;
  uint64_t pos = 2, stray = 0;
  const auto needs = [&found](uint64_t need) {
    found.need = need;
    return found;
  };
  // Past the allowance: damaged before a frame header, the size after one.
  const auto strayed = [&found] { return found.declared.empty() ? Damaged() : HeaderProbe{found.declared, 0}; };
  for (;;) {
    // The next marker: a 0xFF followed by a byte that is neither a fill
    // byte nor a stuffed zero. Every byte from here to its last 0xFF is
    // outside the segments, and so is a marker without a length.
    const uint64_t gap = pos;
    uint8_t marker = 0;
    for (;;) {
      while (pos < size && d[pos] != 0xFF) ++pos;
      uint64_t at = pos + 1;
      while (at < size && d[at] == 0xFF) ++at;
      if (stray + (at - 1 - gap) > kJpegStrayBytes) return strayed();
      if (at >= size) return needs(at + 1);
      pos = at + 1;
      if (d[at] != 0) {
        marker = d[at];
        stray += at - 1 - gap;
        break;
      }
    }
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      stray += 2;
      continue;
    }
    const bool frame = marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
    const bool scan = marker == 0xDA;
    const bool table = marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD;
    const bool skipped = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDC;
    if (!frame && !scan && !table && !skipped) return {found.declared, 0};
    if (scan && found.declared.empty()) return kNone;
    if (pos + 2 > size) return needs(pos + 2);
    const uint64_t length = U16BE(d + pos);
    if (length < 2) {
      if (!skipped) return {found.declared, 0};
      pos += 2;
      continue;
    }
    const uint64_t end = pos + length;
    if (frame || scan) {
      if (end > size) return needs(end);
      if (scan) return {found.declared, 0};
      if (!found.declared.empty()) return {found.declared, 0};  // a second frame
      // Precision, height, width, components and three bytes each.
      if (length < 8) return kNone;
      const uint32_t height = U16BE(d + pos + 3), width = U16BE(d + pos + 5), components = d[pos + 7];
      if (height == 0 || width == 0 || components == 0 || length != 8 + 3 * uint64_t{components}) return kNone;
      found.declared = {width, height};
    }
    pos = end;
  }
}

}  // namespace

HeaderProbe ProbeHeader(const uint8_t* data, size_t size) {
  if (data == nullptr) return kNone;
  switch (Sniff(data, size)) {
    case Format::Png: return ProbePng(data, size);
    case Format::Gif: return ProbeGif(data, size);
    case Format::Bmp: return ProbeBmp(data, size);
    case Format::Jpeg: return ProbeJpeg(data, size);
    default: return kNone;
  }
}

fileio::IoResult ReadStart(std::vector<uint8_t>& bytes, uint64_t fileBytes,
                           const std::function<fileio::IoResult(uint64_t)>& readTo) {
  // The first read, which holds every header but a JPEG's behind long
  // segments; files shorter than the smallest picture file are left whole
  // to their decode.
  constexpr uint64_t kFirstBytes = uint64_t{64} << 10;
  constexpr size_t kMinPictureBytes = 57;
  uint64_t asked = kFirstBytes;
  for (;;) {
    if (const fileio::IoResult read = readTo(asked); !read) return read;
    const HeaderProbe probe = ProbeHeader(bytes.data(), bytes.size());
    if (probe.damaged) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
    if (!probe.declared.empty() && bytes.size() >= kMinPictureBytes) {
      const fileio::IoResult admitted =
          admission::Admit(probe.declared.width, probe.declared.height, 4, admission::kUnbounded);
      if (admitted.reason == fileio::Reason::PictureTooLarge) return admitted;
    }
    // The probe has what it needs, or the file ended before, or it ends
    // before what the probe needs: the readers judge a header it cuts.
    if (probe.need <= bytes.size() || bytes.size() < asked || probe.need > fileBytes) return {};
    asked = std::max<uint64_t>(probe.need, uint64_t{2} * bytes.size());
  }
}

fileio::IoResult ReadPictureFile(const std::string& path, int fd, uint64_t fileBytes, std::vector<uint8_t>& bytes,
                                 StartRefusal refusal) {
  if (fileBytes > fileio::kMaxReadBytes) return fileio::IoResult::Because(fileio::Reason::TooLarge);
  const auto readTo = [&](uint64_t upTo) { return fileio::ReadMore(path, fd, std::min(upTo, fileBytes), bytes); };
  if (const fileio::IoResult start = ReadStart(bytes, fileBytes, readTo); !start) return start;
  if (bytes.size() >= fileBytes) return {};
  if (refusal != nullptr) {
    if (const fileio::IoResult refused = refusal(bytes.data(), bytes.size(), fileBytes); !refused) return refused;
  }
  return readTo(fileBytes);
}

}  // namespace imageio

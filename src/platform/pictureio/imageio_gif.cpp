// GIF decoding on giflib over a memory reader: the first image only.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "platform/pictureio/imageio_probe.h"

namespace imageio {

namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// giflib checks for the upper-case "GIF" signature; a signature in any case
// is accepted here, so the first three bytes are served in upper case.
int ReadProc(GifFileType* gif, GifByteType* buffer, int n) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  if (n <= 0 || r->pos >= r->size) return 0;
  const size_t count = std::min<size_t>(static_cast<size_t>(n), r->size - r->pos);
  std::memcpy(buffer, r->data + r->pos, count);
  for (size_t i = 0; i < count && r->pos + i < 3; ++i) {
    const uint8_t c = buffer[i];
    if (c >= 'a' && c <= 'z') buffer[i] = static_cast<GifByteType>(c - 'a' + 'A');
  }
  r->pos += count;
  return static_cast<int>(count);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    if (gif != nullptr) {
      int error = 0;
      DGifCloseFile(gif, &error);
    }
  }
};

// How many pixels `bytes` bytes of LZW data can cover at most: a code takes
// at least one bit (giflib starts codes at one bit more than the minimum
// code size, which may be 0) and stands for at most the longest string.
uint64_t LzwCanCover(uint64_t bytes) { return admission::Expanded(bytes, 8 * admission::kLzwLongestString); }

// Decodes the first image once its descriptor has been read; `dataBytes` is
// what is left of the file after it, where its LZW data lies.
//
// The canvas is the logical screen, which is no data: the file declares it
// as any header declares a picture's size, and the first image of an
// animation may cover a small part of it, the rest transparent. So the
// canvas is judged by the size limits (as any picture, the colour index a
// pixel keeps besides counting against none), and only the first image's
// pixels by what its data can cover:
// what the file can hold is the canvas outside the image and as much of the
// image as the data covers.
bool DecodeFirstImage(GifFileType* gif, int transparent, uint64_t dataBytes, Picture& out) {
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return false;
  if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) return false;
  // The canvas is the logical screen, grown where the image reaches beyond it.
  const int64_t canvasWidth = std::max<int64_t>(gif->SWidth, int64_t{desc.Left} + desc.Width);
  const int64_t canvasHeight = std::max<int64_t>(gif->SHeight, int64_t{desc.Top} + desc.Height);
  const uint64_t canvasPixels = static_cast<uint64_t>(canvasWidth) * static_cast<uint64_t>(canvasHeight);
  const uint64_t imagePixels = static_cast<uint64_t>(desc.Width) * static_cast<uint64_t>(desc.Height);
  const uint64_t canHold = canvasPixels - imagePixels + std::min(imagePixels, LzwCanCover(dataBytes));
  if (!detail::Allocate(out, canvasWidth, canvasHeight, canHold, true,
                        transparent >= 0 ? static_cast<uint8_t>(transparent) : 0)) {
    return false;
  }
  std::vector<GifByteType> line;
  try {
    out.palette.resize(static_cast<size_t>(map->ColorCount) * 3);
    line.resize(static_cast<size_t>(desc.Width));
  } catch (const std::bad_alloc&) {
    detail::Refuse(out, admission::NoMemoryFor(canvasWidth, canvasHeight));
    return false;
  }
  for (int i = 0; i < map->ColorCount; ++i) {
    out.palette[i * 3] = map->Colors[i].Red;
    out.palette[i * 3 + 1] = map->Colors[i].Green;
    out.palette[i * 3 + 2] = map->Colors[i].Blue;
  }
  out.transparentIndex = transparent;

  // Interlaced images arrive in four passes of rows.
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  const size_t stride = static_cast<size_t>(out.width);
  for (int pass = 0; pass < passes; ++pass) {
    const int start = desc.Interlace ? kStart[pass] : 0;
    const int step = desc.Interlace ? kStep[pass] : 1;
    for (int row = start; row < desc.Height; row += step) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
      uint8_t* idx = out.indexes.data() + static_cast<size_t>(desc.Top + row) * stride + desc.Left;
      std::memcpy(idx, line.data(), line.size());
      uint8_t* px = out.bgra.data() + (static_cast<size_t>(desc.Top + row) * stride + desc.Left) * 4;
      for (int x = 0; x < desc.Width; ++x, px += 4) {
        const int v = line[x];
        if (v == transparent) continue;  // stays transparent black
        if (v < map->ColorCount) {
          px[0] = map->Colors[v].Blue;
          px[1] = map->Colors[v].Green;
          px[2] = map->Colors[v].Red;
        }
        px[3] = 255;  // an index beyond the table shows opaque black
      }
    }
  }
  const bool covers = desc.Left == 0 && desc.Top == 0 && desc.Width == out.width && desc.Height == out.height;
  out.hasAlpha = transparent >= 0 || !covers;
  return true;
}

}  // namespace

namespace detail {

fileio::IoResult GifHeaderRefusal(const uint8_t* head, size_t size) {
  // The logical screen's sides (the canvas is at least as large).
  if (size < 10) return {};
  const fileio::IoResult sized = admission::Admit(U16(head + 6), U16(head + 8), 4, admission::kUnbounded);
  return sized.reason == fileio::Reason::PictureTooLarge ? sized : fileio::IoResult{};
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
  if (size < 13) return {{}, 13};
  const bool globalTable = (d[10] & 0x80) != 0;
  uint64_t pos = 13, zeros = 0;
  if (globalTable) pos += 3 * (uint64_t{1} << ((d[10] & 7) + 1));
  for (;;) {
    if (pos >= size) return {{}, pos + 1};
    const uint8_t b = d[pos];
    if (b == 0x00) {
      if (++zeros > kGifStrayZeros) return HeaderProbe{{}, 0, true};
      ++pos;
    } else if (b == 0x21) {
      if (pos + 3 > size) return {{}, pos + 3};
      if (d[pos + 1] == 0xFF && d[pos + 2] == 0) return {};
      // The sub-blocks from the label on, to the 0 that ends them.
      uint64_t at = pos + 2;
      for (; at < size && d[at] != 0; at += 1 + uint64_t{d[at]}) {
      }
      if (at >= size) return {{}, at + 1};
      pos = at + 1;
    } else if (b == 0x2C) {
      if (pos + 10 > size) return {{}, pos + 10};
      const uint32_t width = U16(d + pos + 5), height = U16(d + pos + 7);
      const bool localTable = (d[pos + 9] & 0x80) != 0;
      if (width < 1 || height < 1 || (!globalTable && !localTable)) return {};
      return {{width, height}, 0};
    } else {
      return HeaderProbe{{}, 0, true};
    }
  }
}

}  // namespace detail

bool DecodeGif(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Gif) return false;
  MemoryReader reader{data, size, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&reader, ReadProc, &error)};
  GifFileType* gif = closer.gif;
  if (gif == nullptr) return false;

  int transparent = -1;
  bool ok = false;
  try {
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
        // The last graphic control extension before the image decides.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
          transparent = (block[1] & 1) != 0 ? block[4] : -1;
        }
        bool failed = false;
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            failed = true;
            break;
          }
        }
        if (failed) break;
      } else if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
        ok = DecodeFirstImage(gif, transparent, reader.size - std::min(reader.pos, reader.size), out);
        break;
      } else {
        break;  // the trailer (or anything else) before any image
      }
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    detail::ClearAfterFailure(out);
    return false;
  }
  out.format = Format::Gif;
  out.pictureType = PictureType::Bitmap;
  return true;
}

}  // namespace imageio

// The GIF reader: the first image of a GIF87a or GIF89a file, at the image's
// own size, with the transparent colour of the last graphic control extension
// before it. The LZW data is decoded here; interlaced rows are put in order.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/fileio.h"

class c32bppDIB;

class cGIFparser {
 public:
  // Reads GIF data (streamLength bytes from streamOffset) into the host.
  // False when the data is no GIF, holds no image before a byte that starts
  // no block (or before more zeros between its blocks than
  // imageio::kGifStrayZeros), has an image without data or colours, or its
  // image data cannot be decoded (the host is then untouched). True when the data is a GIF:
  // with the picture in the host (ImageType 9), or with the host emptied when
  // the file ends inside one of its blocks.
  bool LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset, int64_t streamLength);

  // What the start of a GIF file refuses before the rest is read: its first
  // image too large for the limits, when the start holds that image's
  // descriptor. The logical screen decides nothing: this reader takes the
  // image at its own size.
  static fileio::IoResult StartRefusal(std::span<const uint8_t> head);
};

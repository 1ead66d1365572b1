// The BMP reader. An uncompressed 32-bit BMP is copied straight into the
// surface with its alpha; every other input (any other BMP, JPEG, and data
// without the "BM" signature) goes to the system picture loader, whose
// picture is then converted into the surface.
//
// The conversions also serve the surface's picture objects: a GdkPixbuf
// stands in for a picture object and a Cairo image surface for a bitmap
// handle. Metafiles do not exist here; a Cairo surface that is no image
// surface (a recording surface, for example) is refused.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/fileio.h"

typedef struct _GdkPixbuf GdkPixbuf;

class c32bppDIB;
namespace imageio {
struct Picture;
}

class cBMPparser {
 public:
  // Reads the bytes from streamOffset (streamLength of them) into the host.
  // A "BM" file whose width is below 1 or whose height is 0 gives false at
  // once; otherwise the result is whether a picture was produced. Data the
  // loader cannot decode gives false with the host untouched.
  bool LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset, int64_t streamLength);

  // What the start of a "BM" file of fileBytes refuses before the rest is
  // read: the size limits when the direct copy takes the file, otherwise
  // what the loader's header refuses.
  static fileio::IoResult StartRefusal(std::span<const uint8_t> head, uint64_t fileBytes);

  // A picture object (stdPic), or without one a bitmap (Handle), into the
  // host. A pixbuf without alpha and a bitmap of fewer than 32 bits a pixel
  // give an opaque picture (ImageType 1); a pixbuf with alpha and a 32-bit
  // bitmap keep their alpha (premultiplied; ImageType from the alpha
  // classification). bitCount does not change the conversion.
  bool ConvertstdPicTo32bpp(GdkPixbuf* stdPic, cairo_surface_t* Handle, c32bppDIB& cHost, int16_t bitCount = 0);

  // A picture decoded by the system picture loader, into the host. Pictures
  // without alpha are opaque with the picture's type as ImageType (1 bitmap,
  // 3 icon); a picture with alpha (a BMP with an alpha mask, an icon, a GIF
  // with a transparent colour) keeps it, premultiplied.
  static bool ConvertPicture(const imageio::Picture& picture, c32bppDIB& cHost);

 private:
  // Where the direct copy finds its rows.
  struct DirectLayout {
    int32_t width = 0;
    uint64_t rows = 0;
    bool topDown = false;
    uint32_t pixelOffset = 0;
    uint64_t pixelsHeld = 0;  // the pixels the rows from the offset hold
  };
  // The data is no BMP this reader takes, it goes to the loader, or it is
  // copied directly.
  enum class Direct { NotMine, Loader, Copy };
  static Direct DirectLayoutOf(std::span<const uint8_t> head, uint64_t length, DirectLayout& layout);
};

#include "codecs/cBMPparser.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "codecs/reader_util.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/base/picture_admission.h"
#include "platform/draw/gdi.h"
#include "platform/pictureio/imageio.h"

namespace {

using codecs::Le16;
using codecs::Le32;
using codecs::Le32s;

// Sets the host's alpha and type from the classification of its pixels
// (apply: straight alpha is premultiplied, opaque pictures get alpha 255).
void ClassifyHost(c32bppDIB& host) {
  bool hasAlpha = false;
  int32_t alphaType = 0;
  modParsers::ClassifyAlpha(host.BitsPointer(), host.Width(), host.Height(), true, hasAlpha, alphaType);
  host.SetAlpha(hasAlpha);
  host.SetImageType(alphaType);
}

void MakeOpaque(c32bppDIB& host) {
  bool hasAlpha = false;
  int32_t alphaType = -1;
  modParsers::ClassifyAlpha(host.BitsPointer(), host.Width(), host.Height(), true, hasAlpha, alphaType);
  host.SetAlpha(false);
  host.SetImageType(ImageTypes::OpaqueBitmap);
}

// The bytes that decide whether a file's rows are copied directly: its file
// header and its information header up to the compression.
constexpr size_t kDirectHeaderBytes = 34;

}  // namespace

// The direct path: a BMP with an information header of 40 bytes or more,
// 32 bits a pixel, uncompressed, whose pixel rows lie inside the data (from
// the offset its file header gives, 0 too). Files with the 12-byte (and
// other short) headers keep their fields elsewhere and go to the loader.
// `head` is the data's start (its first kDirectHeaderBytes decide), `length` the
// whole data's.
cBMPparser::Direct cBMPparser::DirectLayoutOf(std::span<const uint8_t> head, uint64_t length, DirectLayout& layout) {
  const uint8_t* d = head.data();
  if (head.size() < kDirectHeaderBytes || d[0] != 'B' || d[1] != 'M' || Le32(d + 14) < 40) return Direct::Loader;
  const int32_t width = Le32s(d + 18);
  const int32_t height = Le32s(d + 22);
  const uint16_t bitsPerPixel = Le16(d + 28);
  const uint32_t compression = Le32(d + 30);
  if (width < 1 || height == 0) return Direct::NotMine;
  const uint32_t pixelOffset = Le32(d + 10);
  const uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
  const uint64_t rowBytes = (uint64_t{bitsPerPixel} * static_cast<uint64_t>(width) + 31) / 32 * 4;
  // Computed in 64 bits without overflow; an offset that reads as a
  // negative number never fits.
  const bool fits = pixelOffset <= INT32_MAX && pixelOffset <= length &&
                    (rowBytes == 0 || rows <= (length - pixelOffset) / rowBytes);
  if (!fits || bitsPerPixel != 32 || compression != 0) return Direct::Loader;
  layout.width = width;
  layout.rows = rows;
  layout.topDown = height < 0;
  layout.pixelOffset = pixelOffset;
  layout.pixelsHeld = admission::PixelsInRows(length - pixelOffset, rowBytes, rowBytes, static_cast<uint64_t>(width));
  return Direct::Copy;
}

fileio::IoResult cBMPparser::StartRefusal(std::span<const uint8_t> head, uint64_t fileBytes) {
  // A start too short to tell whether the rows are copied decides nothing.
  if (head.size() < kDirectHeaderBytes && head.size() < fileBytes) return {};
  DirectLayout layout;
  switch (DirectLayoutOf(head, fileBytes, layout)) {
    case Direct::Copy: return admission::Admit(layout.width, static_cast<int64_t>(layout.rows), 4, layout.pixelsHeld);
    case Direct::NotMine:
    case Direct::Loader: break;
  }
  return imageio::HeaderRefusal(head.data(), head.size(), fileBytes);
}

bool cBMPparser::LoadStream(std::span<const uint8_t> inStream, c32bppDIB& cHost, int64_t streamOffset,
                            int64_t streamLength) {
  size_t first = 0, len = 0;
  if (!codecs::ResolveRange(inStream.size(), streamOffset, streamLength, first, len)) return false;
  const uint8_t* d = inStream.data() + first;

  DirectLayout layout;
  switch (DirectLayoutOf(std::span<const uint8_t>(d, len), len, layout)) {
    case Direct::NotMine: return false;
    case Direct::Loader: break;
    case Direct::Copy: {
      // The readers' admission (the rows are there); a picture beyond the
      // limits is refused and noted on the host.
      if (!codecs::SizeHost(cHost, layout.width, static_cast<int64_t>(layout.rows), layout.pixelsHeld)) return false;
      const size_t stride = static_cast<size_t>(cHost.scanWidth());
      const uint8_t* src = d + layout.pixelOffset;
      uint8_t* bits = cHost.BitsPointer();
      if (!layout.topDown) {
        std::memcpy(bits, src, stride * static_cast<size_t>(layout.rows));  // bottom row first, as the surface
      } else {
        for (uint64_t r = 0; r < layout.rows; ++r) {
          std::memcpy(bits + (layout.rows - 1 - r) * stride, src + r * stride, stride);
        }
      }
      ClassifyHost(cHost);
      return true;
    }
  }

  // Everything else: the system picture loader.
  imageio::Picture picture;
  if (!imageio::SystemPictureLoad(d, len, picture)) {
    cHost.NoteLoadFailure(picture.failure);
    return false;
  }
  return ConvertPicture(picture, cHost);
}

bool cBMPparser::ConvertPicture(const imageio::Picture& picture, c32bppDIB& cHost) {
  if (picture.empty()) return false;
  if (static_cast<uint64_t>(picture.bgra.size()) < static_cast<uint64_t>(picture.width) * picture.height * 4) {
    return false;
  }
  if (!codecs::SizeHost(cHost, picture.width, picture.height, admission::kUnbounded)) return false;
  imageio::CopyPremultiplied(picture, cHost.RowTop(0), -static_cast<ptrdiff_t>(cHost.scanWidth()));
  const bool icon = picture.pictureType == imageio::PictureType::Icon;
  if (!picture.hasAlpha) {
    MakeOpaque(cHost);
    if (icon) cHost.SetImageType(ImageTypes::Icon);
    return true;
  }
  ClassifyHost(cHost);
  if (icon) cHost.SetImageType(cHost.Alpha() ? ImageTypes::IconAlpha : ImageTypes::Icon);
  return true;
}

bool cBMPparser::ConvertstdPicTo32bpp(GdkPixbuf* stdPic, cairo_surface_t* Handle, c32bppDIB& cHost, int16_t) {
  if (stdPic != nullptr) {
    if (!GDK_IS_PIXBUF(stdPic)) return false;
    const int w = gdk_pixbuf_get_width(stdPic), h = gdk_pixbuf_get_height(stdPic);
    const int channels = gdk_pixbuf_get_n_channels(stdPic);
    const bool alpha = gdk_pixbuf_get_has_alpha(stdPic);
    if (gdk_pixbuf_get_colorspace(stdPic) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(stdPic) != 8 ||
        channels != (alpha ? 4 : 3) || w < 1 || h < 1) {
      return false;
    }
    if (!cHost.InitializeDIB(w, h)) return false;
    const uint8_t* pixels = gdk_pixbuf_read_pixels(stdPic);
    const int rowstride = gdk_pixbuf_get_rowstride(stdPic);
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = pixels + static_cast<ptrdiff_t>(y) * rowstride;
      uint8_t* dst = cHost.RowTop(y);
      for (int x = 0; x < w; ++x, src += channels, dst += 4) {
        const uint32_t a = alpha ? src[3] : 255;
        dst[0] = static_cast<uint8_t>(src[2] * a / 255);
        dst[1] = static_cast<uint8_t>(src[1] * a / 255);
        dst[2] = static_cast<uint8_t>(src[0] * a / 255);
        dst[3] = static_cast<uint8_t>(a);
      }
    }
    if (alpha) {
      ClassifyHost(cHost);
    } else {
      cHost.SetAlpha(false);
      cHost.SetImageType(ImageTypes::OpaqueBitmap);
    }
    return true;
  }

  if (Handle == nullptr || cairo_surface_status(Handle) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(Handle) != CAIRO_SURFACE_TYPE_IMAGE) {
    return false;
  }
  cairo_surface_flush(Handle);
  const int w = cairo_image_surface_get_width(Handle), h = cairo_image_surface_get_height(Handle);
  if (w < 1 || h < 1) return false;
  const cairo_format_t format = cairo_image_surface_get_format(Handle);
  if (format == CAIRO_FORMAT_INVALID) return false;
  if (!cHost.InitializeDIB(w, h)) return false;
  const unsigned char* data = cairo_image_surface_get_data(Handle);
  const int stride = cairo_image_surface_get_stride(Handle);
  if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) {
    // Native 32-bit pixels: B, G, R, A bytes on this machine, top row first.
    for (int y = 0; y < h; ++y) std::memcpy(cHost.RowTop(y), data + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(w) * 4);
  } else {
    // Any other layout is drawn onto the surface.
    cairo_surface_t* view = gdi::CreateCairoView(cHost.Handle());
    if (view == nullptr) {
      cHost.DestroyDIB();
      return false;
    }
    cairo_t* cr = cairo_create(view);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, Handle, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(view);
    cairo_surface_destroy(view);
  }
  if (format == CAIRO_FORMAT_ARGB32) {
    ClassifyHost(cHost);
  } else {
    MakeOpaque(cHost);
  }
  return true;
}

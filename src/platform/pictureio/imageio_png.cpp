// PNG decoding and encoding on libpng.
//
// libpng reports errors by long-jumping out of its calls. Each setjmp lives
// in a small function that owns no object with a destructor; every buffer
// lives in the caller, which also destroys the libpng structures.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "platform/draw/gdi.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"

namespace imageio {

namespace {

// Largest chunk libpng may allocate for ancillary data (text, ICC ...).
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

struct ReadSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (src == nullptr || n > src->size - src->pos) png_error(png, "read past the end of the data");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

struct DecodeState {
  ReadSource source;
  Picture* out;
  std::vector<png_bytep> rows;
};

// Returns false on a libpng error (long jump) or a refused size.
bool DecodeBody(png_structp png, png_infop info, DecodeState& st) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &st.source, PngRead);
  // libpng sizes its row buffers (and clears them) while it sets up the
  // transformations, so the sides are bounded before that.
  png_set_user_limits(png, gdi::kMaxBitmapSide, gdi::kMaxBitmapSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (uint64_t{width} * height > MaxPixels()) return false;
  bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;

  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    hasAlpha = true;
  }
  if (bitDepth == 16) png_set_strip_16(png);  // keeps the high byte
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;

  Picture& out = *st.out;
  if (!detail::Allocate(out, width, height)) return false;
  st.rows.resize(height);  // may throw; no jump is pending then
  for (png_uint_32 y = 0; y < height; ++y) st.rows[y] = out.bgra.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, st.rows.data());
  out.hasAlpha = hasAlpha;
  return true;
}

struct WriteState {
  std::vector<uint8_t>* out;
  std::vector<uint8_t> row;
  PixelView pixels;
  bool opaque;
};

void PngWrite(png_structp png, png_bytep data, size_t n) {
  auto* st = static_cast<WriteState*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    st->out->insert(st->out->end(), data, data + n);
  } catch (...) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory");
}

void PngFlush(png_structp) {}

bool EncodeBody(png_structp png, png_infop info, WriteState& st) {
  if (setjmp(png_jmpbuf(png))) return false;
  const PixelView& px = st.pixels;
  png_set_write_fn(png, &st, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(px.width), static_cast<png_uint_32>(px.height), 8,
               st.opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const uint8_t* unpremultiply = detail::UnpremultiplyTable();
  uint8_t* row = st.row.data();
  for (int32_t y = 0; y < px.height; ++y) {
    const uint8_t* src = px.topRow + static_cast<ptrdiff_t>(y) * px.stride;
    if (st.opaque) {
      for (int32_t x = 0; x < px.width; ++x) {
        row[x * 3] = src[x * 4 + 2];
        row[x * 3 + 1] = src[x * 4 + 1];
        row[x * 3 + 2] = src[x * 4];
      }
    } else {
      for (int32_t x = 0; x < px.width; ++x) {
        const uint8_t* s = src + x * 4;
        const uint8_t* t = unpremultiply + s[3] * 256;
        uint8_t* d = row + x * 4;
        d[0] = t[s[2]];
        d[1] = t[s[1]];
        d[2] = t[s[0]];
        d[3] = s[3];
      }
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Png) return false;
  DecodeState st{{data, size, 0}, &out, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (info != nullptr) {
    try {
      ok = DecodeBody(png, info, st);
    } catch (...) {
      ok = false;
    }
  }
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  if (!ok) {
    out.clear();
    return false;
  }
  out.format = Format::Png;
  out.pictureType = PictureType::Bitmap;
  return true;
}

bool EncodePng(const PixelView& pixels, std::vector<uint8_t>& out) {
  out.clear();
  if (pixels.topRow == nullptr || pixels.width <= 0 || pixels.height <= 0) return false;
  const int64_t rowBytes = static_cast<int64_t>(pixels.width) * 4;
  if (pixels.stride < rowBytes && -pixels.stride < rowBytes) return false;

  bool opaque = true;
  for (int32_t y = 0; y < pixels.height && opaque; ++y) {
    const uint8_t* src = pixels.topRow + static_cast<ptrdiff_t>(y) * pixels.stride;
    for (int64_t i = 3; i < rowBytes; i += 4) {
      if (src[i] != 255) {
        opaque = false;
        break;
      }
    }
  }

  WriteState st{&out, {}, pixels, opaque};
  try {
    st.row.resize(static_cast<size_t>(rowBytes));
    out.reserve(static_cast<size_t>(rowBytes) * static_cast<size_t>(pixels.height) / 4 + 1024);
  } catch (const std::bad_alloc&) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  bool ok = info != nullptr && EncodeBody(png, info, st);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  if (!ok) {
    out.clear();
    return false;
  }
  out.shrink_to_fit();
  return true;
}

}  // namespace imageio

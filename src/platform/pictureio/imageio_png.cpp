// PNG decoding on libpng (the encoder is imageio_png_encode.cpp).
//
// libpng reports errors by long-jumping out of its calls. Each setjmp lives
// in a small function that owns no object with a destructor; every buffer
// lives in the caller, which also destroys the libpng structures.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/draw/gdi.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"

namespace imageio {

namespace {

// Largest chunk libpng may allocate for ancillary data (text, ICC ...).
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;

// Largest single allocation libpng gets while reading: far more than the
// widest row needs (2^16 pixels of 8 bytes). libpng warns about an ancillary
// chunk beyond kMaxChunkBytes but still allocates and clears its whole
// declared length (up to 2 GiB from a few hundred bytes of input); refused
// here, the chunk is skipped or the read fails instead.
constexpr png_alloc_size_t kMaxAllocBytes = kMaxChunkBytes * 2;

png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
  return size <= kMaxAllocBytes ? std::malloc(size) : nullptr;
}
void PngFree(png_structp, png_voidp p) { std::free(p); }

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

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Png) return false;
  DecodeState st{{data, size, 0}, &out, {}};
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, nullptr,
                                             PngMalloc, PngFree);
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

}  // namespace imageio

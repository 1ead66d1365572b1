// PNG decoding on libpng (the encoder is imageio_png_encode.cpp).
//
// libpng reports errors by long-jumping out of its calls. Each setjmp lives
// in a small function that owns no object with a destructor; every buffer
// lives in the caller, which also destroys the libpng structures.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "platform/pictureio/imageio_probe.h"
#include "platform/pictureio/png_format.h"

namespace imageio {

namespace {

// Largest chunk libpng may allocate for ancillary data (text, ICC ...).
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;

// Largest single allocation libpng gets while reading before the header is
// known. libpng warns about an ancillary chunk beyond kMaxChunkBytes but
// still allocates and clears its whole declared length (up to 2 GiB from a
// few hundred bytes of input); refused here, the chunk is skipped or the read
// fails instead. Once the picture the header declares is admitted, a row
// buffer of the picture's width may be larger (RowAllowance).
constexpr png_alloc_size_t kMaxAllocBytes = kMaxChunkBytes * 2;

// What a row buffer of libpng may need for a picture `width` pixels wide:
// a pixel as wide as the transformations make it (4 bytes, B, G, R and
// alpha or filler; 8 for 16-bit samples, which are cut to 8 bits only on
// the way out) and room for the filter bytes.
png_alloc_size_t RowAllowance(png_uint_32 width, int bitDepth) {
  return png_alloc_size_t{width} * (bitDepth == 16 ? 8 : 4) + 4096;
}

// The admission of the header's picture whose image data is at most
// `dataBytes` bytes: its size, then what the data can fill. libpng's row
// buffers count against no limit (for a strip a few rows high they take
// more than its picture); memory for them that cannot be had is told as
// for the picture.
fileio::IoResult AdmitPng(const png::Header& h, uint64_t dataBytes) {
  return admission::Admit(h.width, h.height, 4, png::PixelsFilled(h, dataBytes));
}

struct ReadSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

struct DecodeState {
  ReadSource source;
  Picture* out;
  // The largest single allocation libpng may make now.
  png_alloc_size_t allocCap = kMaxAllocBytes;
  // An allocation within that cap failed: the memory ran out.
  bool outOfMemory = false;
  // The sides of the header, once read.
  png_uint_32 width = 0, height = 0;
};

png_voidp PngMalloc(png_structp png, png_alloc_size_t size) {
  auto* st = static_cast<DecodeState*>(png_get_mem_ptr(png));
  if (st == nullptr || size > st->allocCap) return nullptr;
  png_voidp p = std::malloc(size);
  if (p == nullptr) st->outOfMemory = true;
  return p;
}
void PngFree(png_structp, png_voidp p) { std::free(p); }

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (src == nullptr || n > src->size - src->pos) png_error(png, "read past the end of the data");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

// The picture's buffer holding its first row alone (`rowBytes` bytes, 0),
// for that row to be read before the picture's memory is taken. False, the
// picture noted as too large for the memory there is, when it cannot be had.
bool HoldFirstRow(Picture& out, size_t rowBytes, png_uint_32 width, png_uint_32 height) {
  try {
    out.bgra.assign(rowBytes, 0);
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(out.bgra);
    detail::Refuse(out, admission::NoMemoryFor(width, height));
    return false;
  }
  return true;
}

// Grows the picture's buffer from its first row to the whole picture, the
// rows after it 0. False (the buffer let go), noted as above, when the
// memory cannot be had.
bool GrowToPicture(Picture& out, png_uint_32 width, png_uint_32 height) {
  // Admitted: both sides fit 31 bits and the pixels a gigabyte.
  const size_t bytes = static_cast<size_t>(width) * 4 * height;
  try {
    out.bgra.reserve(bytes);  // exactly the picture, the row copied over once
    out.bgra.resize(bytes, 0);
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(out.bgra);
    detail::Refuse(out, admission::NoMemoryFor(width, height));
    return false;
  }
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  return true;
}

// Returns false on a libpng error (long jump) or a refused size.
bool DecodeBody(png_structp png, png_infop info, DecodeState& st) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &st.source, PngRead);
  // Any side the format allows gets through the header: the picture is
  // judged by the readers' admission below, before libpng sizes its row
  // buffers (and clears them) while it sets up the transformations.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  st.width = width;
  st.height = height;
  // libpng took sides of up to 2^31 - 1 alone.
  png::Header header;
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  header.bitDepth = static_cast<uint8_t>(bitDepth);
  header.colorType = static_cast<uint8_t>(colorType);
  // The image data lies in what is left of the file after the chunks before
  // it, which libpng has read.
  const uint64_t dataBytes = st.source.size - st.source.pos;
  if (const fileio::IoResult admitted = AdmitPng(header, dataBytes); !admitted) {
    detail::Refuse(*st.out, admitted);
    return false;
  }
  st.allocCap = std::max(kMaxAllocBytes, RowAllowance(width, bitDepth));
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
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;

  // Row by row into the picture, without a table of row pointers (twice
  // the size of the pixels for a picture one pixel wide). An interlaced
  // picture takes every pass over every row, each pass adding its pixels to
  // the row as it stands (all 0 before the first). The first row (of the
  // first pass) is read before the picture's memory is taken, into the
  // start of its buffer: image data that does not give it costs a row, not
  // the picture.
  Picture& out = *st.out;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (!HoldFirstRow(out, rowBytes, width, height)) return false;
  png_read_row(png, out.bgra.data(), nullptr);
  if (!GrowToPicture(out, width, height)) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = pass == 0 ? 1 : 0; y < height; ++y) {
      png_read_row(png, out.bgra.data() + y * rowBytes, nullptr);
    }
  }
  out.hasAlpha = hasAlpha;
  return true;
}

bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// A chunk libpng cannot pass over: one whose first letter is upper case.
bool Critical(const uint8_t* type) { return (type[0] & 0x20) == 0; }

}  // namespace

namespace detail {

// The chunks of the start walked as libpng reads them up to its image data:
// a chunk of a length beyond 2^31 - 1 or of a type that is no chunk type, a
// critical chunk before the header (libpng passes over ancillary ones
// only), a second header, a header that is not 13 bytes, fails its check
// sum or declares what libpng refuses, an end before any image data, a
// critical chunk libpng does not know: damaged. A header's picture is
// admitted as the decode admits it (beyond the limits: too large). The
// image data's first row is then inflated from the consecutive image data
// chunks the start holds: data that breaks or ends before it, or whose
// chunks end before it (libpng reads the chunk after them only for more),
// or a row of a filter type beyond 4, is damaged.
fileio::IoResult PngHeaderRefusal(const uint8_t* head, size_t size, uint64_t fileBytes) {
  const fileio::IoResult damaged = fileio::IoResult::Because(fileio::Reason::NotAPicture);
  png::Header header;
  bool haveHeader = false, runEnded = false;
  std::vector<std::span<const uint8_t>> data;
  for (uint64_t pos = 8; pos + 8 <= size;) {
    const uint32_t length = U32BE(head + pos);
    const uint8_t* type = head + pos + 4;
    const bool idat = TypeIs(type, "IDAT") && length <= PNG_UINT_31_MAX;
    // After image data, libpng reads a chunk only for more of it, and takes
    // no other.
    if (!data.empty() && !idat) {
      runEnded = true;
      break;
    }
    if (length > PNG_UINT_31_MAX || !png::IsChunkType(type)) return damaged;
    const uint64_t dataAt = pos + 8, end = dataAt + length + 4;
    if (idat) {
      if (!haveHeader) return damaged;
      data.emplace_back(head + dataAt, static_cast<size_t>(std::min<uint64_t>(length, size - dataAt)));
      pos = end;
      continue;
    }
    if (TypeIs(type, "IHDR")) {
      if (haveHeader || length != 13) return damaged;
      if (end > size) break;
      if (!png::ReadHeaderChunk(head + pos, header)) return damaged;
      // The image data lies in what follows the header.
      const fileio::IoResult admitted = AdmitPng(header, fileBytes - std::min(fileBytes, end));
      if (!admitted) return admitted;
      haveHeader = true;
    } else if (Critical(type) && (!haveHeader || !TypeIs(type, "PLTE"))) {
      return damaged;
    }
    pos = end;
  }
  if (data.empty()) return {};
  const png::FirstRow row = png::InflateFirstRow(data, png::FirstRowBytes(header));
  switch (row.outcome) {
    case png::FirstRowOutcome::Whole: return row.filter > 4 ? damaged : fileio::IoResult{};
    case png::FirstRowOutcome::Breaks:
    case png::FirstRowOutcome::Ends: return damaged;
    case png::FirstRowOutcome::RunsOut: break;
  }
  return runEnded ? damaged : fileio::IoResult{};
}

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
  if (size < kEnd) return {{}, kEnd};
  HeaderProbe found{};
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
    } else if (!header && TypeIs(type, "IHDR")) {
      png::Header h;
      if (pos + 25 > size || !png::ReadHeaderChunk(d + pos, h)) return found;
      header = true;
      if (pos == 8) found = {{h.width, h.height}, 0};
    } else if (length > INT32_MAX || TypeIs(type, "IEND") || (length > 0 && TypeIs(type, "IDAT"))) {
      return found;
    }
    pos += 12 + length;
  }
}

}  // namespace detail

bool DecodePng(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Png) return false;
  DecodeState st{{data, size, 0}, &out};
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, &st,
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
    // The memory for a picture the header sized ran out: too large too.
    if (st.outOfMemory) detail::Refuse(out, admission::NoMemoryFor(st.width, st.height));
    detail::ClearAfterFailure(out);
    return false;
  }
  out.format = Format::Png;
  out.pictureType = PictureType::Bitmap;
  return true;
}

}  // namespace imageio

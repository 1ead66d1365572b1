// TIFF decoding on libtiff, read from memory.
//
// libtiff reads through our callbacks, which never go past the given bytes;
// its messages go to handlers of this open only (nothing is printed), and its
// single allocations are capped. The RGBA reader covers every layout libtiff
// knows; its output is premultiplied when the file has an alpha channel. A
// strip or tile that cannot be read fails the decode.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"

namespace imageio {

namespace {

struct MemoryFile {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(handle);
  if (n <= 0 || f->pos >= f->size) return 0;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), f->size - f->pos);
  std::memcpy(buffer, f->data + f->pos, static_cast<size_t>(count));
  f->pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  else if (whence == SEEK_END) base = f->size;
  else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
  // Offsets are unsigned; a sum that wraps is refused.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  f->pos = base + offset;
  return f->pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }

int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(handle);
  *base = const_cast<uint8_t*>(f->data);
  *size = f->size;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// How many pixels of the first directory's picture `fileBytes` bytes of
// data can fill at most, from the bytes a row takes and what the
// directory's compression makes of a byte at most: as many bytes for
// uncompressed strips (which the file must hold whole), 64 for PackBits (a
// 2-byte run repeats a byte 128 times), the longest LZW string for LZW
// (whose codes take 9 bits or more), deflate's ratio for Deflate, and 8
// rows a byte for the fax codings (a row equal to the one above is one
// bit). A coding this library cannot decode (one it was built without, or a
// number it does not know) fills nothing. The other codings (JPEG, whose
// arithmetic coding gives a block in less than a bit, and the newer ones)
// bound nothing the size limits do not: their first row is decoded before
// the picture is made (FirstRowDecodes).
// A row is counted at its bits (samples x bits a sample) or, for YCbCr,
// whose chroma may be subsampled, its luma alone: no more than the file
// needs.
uint64_t TiffCanHold(TIFF* tif, uint32_t width, uint64_t fileBytes) {
  uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (TIFFIsCODECConfigured(compression) == 0) return 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (photometric == PHOTOMETRIC_YCBCR) samples = 1;
  const uint64_t rowBits = admission::Times(admission::Times(width, bits), samples);
  const uint64_t rowBytes = rowBits / 8 + (rowBits % 8 != 0 ? 1 : 0);
  if (rowBytes == 0) return admission::kUnbounded;
  uint64_t ratio = 0;
  switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_PACKBITS: ratio = 64; break;
    case COMPRESSION_LZW: ratio = admission::kLzwLongestString; break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: ratio = admission::kDeflateRatio; break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return admission::Times(admission::Expanded(fileBytes, 8), width);
    default: return admission::kUnbounded;
  }
  return admission::PixelsInRows(admission::Expanded(fileBytes, ratio), rowBytes, rowBytes, width);
}

// The TIFF over `file`, read through its callbacks, quiet, with no single
// buffer larger than the biggest picture allowed (plus room); null when it
// does not open.
TIFF* Open(MemoryFile& file) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  const uint64_t maxAlloc = std::min<uint64_t>(admission::PixelLimit() * 8 + (uint64_t{16} << 20), uint64_t{1} << 32);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maxAlloc));
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

// Whether the header of a JBIG TIFF's JBIG stream declares no more than its
// strip or tile holds (`strileBytes`). The JBIG library takes memory for
// every plane of the picture its header declares before it reads any data,
// past the TIFF library's cap on allocations, and the TIFF library refuses
// a decode larger than the strip only afterwards. The header (planes at
// byte 2, width and height as 32-bit big-endian numbers at 4 and 8) is read
// as the TIFF library hands it over: bit-reversed where the fill order is
// the usual one, as its JBIG coder wrote it. A stream too short for a
// header is left to the decoder.
bool JbigHeaderFits(TIFF* tif, const uint8_t* data, size_t size, uint64_t strileBytes) {
  int error = 0;
  const uint64_t at = TIFFGetStrileOffsetWithErr(tif, 0, &error);
  const uint64_t count = TIFFGetStrileByteCountWithErr(tif, 0, &error);
  if (error != 0) return false;
  constexpr size_t kHeader = 20;
  if (count < kHeader || at > size || size - at < kHeader) return true;
  uint8_t header[kHeader];
  std::memcpy(header, data + at, kHeader);
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  if (fillOrder == FILLORDER_MSB2LSB) TIFFReverseBits(header, kHeader);
  const uint64_t rowBytes = (uint64_t{detail::U32BE(header + 4)} + 7) / 8;
  const uint64_t planeBytes = admission::Times(rowBytes, detail::U32BE(header + 8));
  return admission::Times(planeBytes, header[2]) <= strileBytes;
}

// Whether the first row of the first strip or tile of the TIFF in `data`
// decodes as the RGBA reader sets it up (a JPEG's colour mode chosen):
// damaged data of a coding without a bound then costs a row, not the
// picture. It is read through a TIFF of its own, so that the reader's own
// starts afresh whatever state a coder keeps between reads (the old-style
// JPEG coder goes on where it stopped). A row is the one the directory's
// layout gives (a row of sampling blocks for subsampled YCbCr, which their
// coders give whole); JBIG's coder gives a strip only whole, so its first
// strip or tile is decoded whole, once its JBIG header is found to fit it.
// The buffer is left as the decoder writes it: memory it does not touch is
// not taken.
bool FirstRowDecodes(const uint8_t* data, size_t size) {
  MemoryFile file{data, size, 0};
  TIFF* tif = Open(file);
  if (tif == nullptr) return false;
  char message[1024] = {0};
  TIFFRGBAImage img;
  bool decodes = false;
  if (TIFFRGBAImageOK(tif, message) && TIFFRGBAImageBegin(&img, tif, 1, message)) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool tiled = TIFFIsTiled(tif) != 0;
    const bool whole = compression == COMPRESSION_JBIG;
    uint64_t bytes = 0;
    if (tiled) bytes = whole ? TIFFTileSize64(tif) : TIFFVTileSize64(tif, 1);
    else bytes = whole ? TIFFStripSize64(tif) : TIFFVStripSize64(tif, 1);
    std::unique_ptr<uint8_t[]> row;
    const bool sane = bytes > 0 && bytes <= static_cast<uint64_t>(INT64_MAX);
    if (sane && (!whole || JbigHeaderFits(tif, data, size, bytes))) row.reset(new (std::nothrow) uint8_t[bytes]);
    const tmsize_t n = static_cast<tmsize_t>(bytes);
    if (row) {
      decodes = (tiled ? TIFFReadEncodedTile(tif, 0, row.get(), n) : TIFFReadEncodedStrip(tif, 0, row.get(), n)) > 0;
    }
    TIFFRGBAImageEnd(&img);
  }
  TIFFClose(tif);
  return decodes;
}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Tiff) return false;
  MemoryFile file{data, size, 0};
  TIFF* tif = Open(file);
  if (tif == nullptr) return false;

  bool ok = false;
  // The picture is admitted by its size and what the file can fill before
  // libtiff sets up a read of it.
  uint32_t width = 0, height = 0;
  const bool sized = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                     TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 && width > 0 && height > 0;
  const uint64_t canHold = sized ? TiffCanHold(tif, width, size) : admission::kUnbounded;
  const bool admitted = sized && detail::Admit(out, width, height, 4, canHold);
  char message[1024] = {0};
  TIFFRGBAImage img;
  if (admitted && TIFFRGBAImageOK(tif, message) && TIFFRGBAImageBegin(&img, tif, 1, message)) {
    // The rows come out as stored: the orientation tag is not applied (the
    // request names the file's own orientation, so nothing is flipped).
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) != 1 || orientation < ORIENTATION_TOPLEFT ||
        orientation > ORIENTATION_LEFTBOT) {
      orientation = ORIENTATION_TOPLEFT;
    }
    img.req_orientation = orientation;
    if ((canHold != admission::kUnbounded || FirstRowDecodes(data, size)) &&
        detail::Allocate(out, img.width, img.height, canHold)) {
      auto* raster = reinterpret_cast<uint32_t*>(out.bgra.data());
      if (TIFFRGBAImageGet(&img, raster, img.width, img.height)) {
        ok = true;
        out.hasAlpha = img.alpha != 0;
        out.premultiplied = out.hasAlpha;
        // The raster holds R, G, B, A bytes; swap to B, G, R, A.
        uint8_t* p = out.bgra.data();
        const size_t n = out.bgra.size();
        for (size_t i = 0; i < n; i += 4) std::swap(p[i], p[i + 2]);
      }
    }
    TIFFRGBAImageEnd(&img);
  }
  TIFFClose(tif);
  if (!ok) {
    detail::ClearAfterFailure(out);
    return false;
  }
  out.format = Format::Tiff;
  out.pictureType = PictureType::Bitmap;
  return true;
}

}  // namespace imageio

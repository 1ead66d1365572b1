// TIFF decoding on libtiff, read from memory.
//
// libtiff reads through our callbacks, which never go past the given bytes;
// its messages go to handlers of this open only (nothing is printed), and its
// single allocations are capped. The RGBA reader's put routines, which cover
// every layout libtiff knows, turn each strip or tile into pixels; the
// strips and tiles are read here, each decoded once (ReadStriles). The output
// is premultiplied when the file has an alpha channel. A strip or tile that
// cannot be read fails the decode.
#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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
// bound nothing the size limits do not: the first strip or tile is decoded
// before the picture is made (ReadStriles).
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

// The largest single buffer the TIFF library may take, and the largest
// that holds the decoded strips or tiles: the biggest picture allowed at 8
// bytes a pixel (16-bit RGBA), plus room.
uint64_t MaxSingleAlloc() {
  return std::min<uint64_t>(admission::PixelLimit() * 8 + (uint64_t{16} << 20), uint64_t{1} << 32);
}

// The TIFF over `file`, read through its callbacks, quiet, with no single
// buffer larger than MaxSingleAlloc; null when it does not open.
TIFF* Open(MemoryFile& file) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(MaxSingleAlloc()));
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

// Whether the header of the JBIG stream of strip or tile `strile` declares
// no more than the strip or tile holds (`strileBytes`). The JBIG library
// takes memory for every plane of the picture its header declares before it
// reads any data, past the TIFF library's cap on allocations, and ends the
// program when it cannot have it; the TIFF library refuses a decode larger
// than the strip only afterwards. The header (planes at byte 2, width and
// height as 32-bit big-endian numbers at 4 and 8) is read as the TIFF
// library hands it over: bit-reversed where the fill order is the usual
// one, as its JBIG coder wrote it. A stream too short for a header is left
// to the decoder.
bool JbigHeaderFits(TIFF* tif, const uint8_t* data, size_t size, uint32_t strile, uint64_t strileBytes) {
  int error = 0;
  const uint64_t at = TIFFGetStrileOffsetWithErr(tif, strile, &error);
  const uint64_t count = TIFFGetStrileByteCountWithErr(tif, strile, &error);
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

// The most the buffer of one strip or tile (the planes the put routine
// reads) may take beside a picture of width x height: four times the
// picture's own memory (4 bytes a pixel), and at least 128 MiB, but never
// more than the library may take at once (MaxSingleAlloc). A strip of the
// whole picture takes its samples' bytes a pixel: 16-bit RGBA twice the
// picture, 16-bit RGBA with four more samples four times it; a tile of
// 8-bit RGBA twice the picture's sides takes four times it too. 128 MiB
// holds a tile of 4096 x 4096 at 8 bytes a pixel (16-bit RGBA, the widest
// pixel writers commonly store) around a picture of any size, as an outside
// tool writes when told to. A strip or tile beyond it (45 x 37 pixels in a
// tile of 4096 x 4096 with 128 samples a pixel, 2 GiB) is a picture too
// large to read, told before any of it is decoded with the picture's size,
// which the user knows the file by (a strip's or tile's sides are nothing
// they see). A strip is counted as far as the picture goes, whatever its
// rows per strip say.
constexpr uint64_t kStrileFloor = uint64_t{128} << 20;
constexpr uint64_t kStrilePictures = 4;

uint64_t StrileAllowance(uint32_t width, uint32_t height) {
  const uint64_t relative = admission::Times(uint64_t{width} * height, 4 * kStrilePictures);
  return std::min(std::max(relative, kStrileFloor), MaxSingleAlloc());
}

// The strips or tiles of a picture as the RGBA reader's put routines take
// them: each `across` x `down` pixels (a strip is as wide as the picture),
// `bytes` a plane once decoded; contiguous samples are one plane, separate
// ones the planes the put routine reads (the colour planes, one for grey
// and palette pictures, and the alpha plane, whose number follows them).
// A tile's rows are `rowBytes` apart in a plane, or, for subsampled YCbCr,
// its rows of sampling blocks, `blockRows` rows each.
struct Striles {
  bool tiled = false;
  bool jbig = false;
  uint64_t across = 0, down = 0;
  uint64_t bytes = 0;
  uint16_t planes = 1;
  uint16_t colourPlanes = 1;
  bool alphaPlane = false;
  uint32_t blockRows = 1;
  uint64_t rowBytes = 0;
};

// The layout of the picture `img` reads, as the reader set it up (a JPEG's
// colour mode chosen, SGILog data as 8 bits): false when it has none that
// can be read.
bool LayoutOf(const TIFFRGBAImage& img, Striles& s) {
  TIFF* tif = img.tif;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  s.jbig = compression == COMPRESSION_JBIG;
  s.tiled = TIFFIsTiled(tif) != 0;
  if (s.tiled) {
    uint32_t tileWidth = 0, tileLength = 0;
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) != 1) {
      return false;
    }
    s.across = tileWidth;
    s.down = tileLength;
    s.bytes = TIFFTileSize64(tif);
  } else {
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    s.across = img.width;
    s.down = rowsPerStrip;
    s.bytes = TIFFStripSize64(tif);
  }
  // A put routine is told how much of a tile row it skips in 32 bits.
  if (s.across == 0 || s.down == 0 || s.across > INT32_MAX || s.bytes == 0) return false;
  if (s.tiled) {
    // YCbCr left as it is stored (the JPEG coder's is converted to RGB):
    // blocks of h x v lumas and two chromas, 8 bits each (the reader takes
    // no other).
    uint16_t h = 1, v = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    if (img.isContig && img.photometric == PHOTOMETRIC_YCBCR && h > 0 && v > 0) {
      s.blockRows = v;
      s.rowBytes = (s.across + h - 1) / h * (uint64_t{h} * v + 2);
    } else {
      s.rowBytes = TIFFTileRowSize64(tif);
    }
    if (s.rowBytes == 0 || admission::Times((s.down + s.blockRows - 1) / s.blockRows, s.rowBytes) > s.bytes) {
      return false;
    }
  }
  if (img.isContig) return img.put.contig != nullptr;
  const bool grey = img.photometric == PHOTOMETRIC_MINISWHITE || img.photometric == PHOTOMETRIC_MINISBLACK ||
                    img.photometric == PHOTOMETRIC_PALETTE;
  s.colourPlanes = grey ? 1 : 3;
  s.alphaPlane = img.alpha != 0;
  s.planes = static_cast<uint16_t>(s.colourPlanes + (s.alphaPlane ? 1 : 0));
  return img.put.separate != nullptr;
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

// Decodes the strip or tile at pixel (col, row) into `planes`, one plane
// after another (`s.bytes` each). A JBIG stream whose header does not fit
// its strip or tile is not handed to the JBIG library.
bool ReadStrile(TIFF* tif, const Striles& s, uint32_t col, uint32_t row, const uint8_t* data, size_t size,
                uint8_t* planes) {
  for (uint16_t plane = 0; plane < s.planes; ++plane) {
    const uint32_t strile = s.tiled ? TIFFComputeTile(tif, col, row, 0, plane) : TIFFComputeStrip(tif, row, plane);
    if (s.jbig && !JbigHeaderFits(tif, data, size, strile, s.bytes)) return false;
    uint8_t* into = planes + plane * s.bytes;
    const tmsize_t n = static_cast<tmsize_t>(s.bytes);
    if ((s.tiled ? TIFFReadEncodedTile(tif, strile, into, n) : TIFFReadEncodedStrip(tif, strile, into, n)) <= 0) {
      return false;
    }
  }
  return true;
}

// Reads the picture `img` set up, of width x height pixels admitted with
// `canHold`, into `out`: each strip or tile is decoded once, into one buffer,
// and handed to the reader's put routine, which writes its pixels (R, G, B,
// A bytes) into the picture where it lies. The first is decoded before the
// picture's memory is taken, so that damaged data (of any coding: JPEG and
// the newer codings bound nothing the size limits do not) costs at most a
// strip or tile, never the picture. The rows come out as stored (the
// orientation tag is not applied). The buffer starts zeroed, as the reader's
// own does, without touching memory the decoder does not write.
bool ReadStriles(TIFFRGBAImage& img, uint32_t width, uint32_t height, uint64_t canHold, const uint8_t* data,
                 size_t size, Picture& out) {
  TIFF* tif = img.tif;
  Striles s;
  if (img.width != width || img.height != height || !LayoutOf(img, s)) return false;
  if (admission::Times(s.bytes, s.planes) > StrileAllowance(width, height)) {
    detail::Refuse(out, admission::TooLargeFor(width, height));
    return false;
  }
  const std::unique_ptr<uint8_t, FreeDeleter> buffer(
      static_cast<uint8_t*>(std::calloc(static_cast<size_t>(s.bytes) * s.planes, 1)));
  if (!buffer) {
    detail::Refuse(out, admission::NoMemoryFor(width, height));
    return false;
  }
  uint8_t* plane[4] = {buffer.get(), nullptr, nullptr, nullptr};
  for (uint16_t i = 1; i < s.planes; ++i) plane[i] = buffer.get() + i * s.bytes;
  uint8_t* red = plane[0];
  uint8_t* green = s.colourPlanes > 1 ? plane[1] : red;
  uint8_t* blue = s.colourPlanes > 1 ? plane[2] : red;
  uint8_t* alpha = s.alphaPlane ? plane[s.colourPlanes] : nullptr;
  uint32_t* raster = nullptr;
  for (uint64_t row = 0; row < height; row += s.down) {
    const auto rows = static_cast<uint32_t>(std::min<uint64_t>(s.down, height - row));
    for (uint64_t col = 0; col < width; col += s.across) {
      const auto cols = static_cast<uint32_t>(std::min<uint64_t>(s.across, width - col));
      const auto x = static_cast<uint32_t>(col), y = static_cast<uint32_t>(row);
      if (!ReadStrile(tif, s, x, y, data, size, buffer.get())) return false;
      if (raster == nullptr) {
        if (!detail::Allocate(out, width, height, canHold)) return false;
        raster = reinterpret_cast<uint32_t*>(out.bgra.data());
      }
      uint32_t* to = raster + static_cast<size_t>(row) * width + col;
      // Past a row of `cols` pixels, the rest of the tile's row and of the
      // picture's row. A tile cut by the picture's right edge goes to the
      // put routine a row (of sampling blocks) at a time, so that the rest
      // of its rows is never skipped by the routine: some of the reader's
      // skip the wrong number of bytes (16-bit grey, grey of more than one
      // sample a pixel, YCbCr in 4 x 4 blocks), and their rows would come
      // out of the wrong place.
      const auto fromSkew = static_cast<int32_t>(s.across - cols);
      const auto toSkew = static_cast<int32_t>(width - cols);
      const uint32_t step = fromSkew == 0 ? rows : s.blockRows;
      for (uint32_t r = 0; r < rows; r += step) {
        const uint32_t n = std::min(step, rows - r);
        const uint64_t at = r / s.blockRows * s.rowBytes;
        uint32_t* into = to + static_cast<size_t>(r) * width;
        if (img.isContig) {
          img.put.contig(&img, into, x, y + r, cols, n, fromSkew, toSkew, red + at);
        } else {
          img.put.separate(&img, into, x, y + r, cols, n, fromSkew, toSkew, red + at, green + at, blue + at,
                           alpha != nullptr ? alpha + at : nullptr);
        }
      }
    }
  }
  return raster != nullptr;
}

// A 16-bit sample taken to 8 bits, rounded, as the RGBA reader takes 16-bit
// RGB; an 8-bit sample as it is.
inline uint32_t To8(uint8_t v) { return v; }
inline uint32_t To8(uint16_t v) { return (uint32_t{v} + 128) / 257; }

// The put routine of grey and alpha in contiguous samples (two a pixel) of
// `Sample` each, for the RGBA reader's routines of 16-bit grey, which drop
// the alpha, and of 8-bit grey with alpha, which takes the grey as it is,
// premultiplied or not: the grey through the reader's grey map (black or
// white as the picture says), the alpha as it is, the grey premultiplied
// where the alpha is unassociated, rounded as the reader premultiplies RGB.
// Puts `w` x `h` pixels into `to`; past each row, `fromSkew` pixels of the
// strip or tile and `toSkew` of the picture are skipped.
template <typename Sample>
void PutGreyAlpha(TIFFRGBAImage* img, uint32_t* to, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromSkew,
                  int32_t toSkew, unsigned char* from) {
  uint32_t** const greys = img->BWmap;
  const bool premultiply = img->alpha == EXTRASAMPLE_UNASSALPHA;
  for (; h > 0; --h) {
    for (uint32_t x = 0; x < w; ++x) {
      Sample pixel[2];
      std::memcpy(pixel, from, sizeof pixel);
      from += sizeof pixel;
      const uint32_t alpha = To8(pixel[1]);
      uint32_t grey = TIFFGetR(greys[To8(pixel[0])][0]);
      if (premultiply) grey = (grey * alpha + 127) / 255;
      *to++ = grey | grey << 8 | grey << 16 | alpha << 24;
    }
    from += static_cast<ptrdiff_t>(fromSkew) * 2 * sizeof(Sample);
    to += toSkew;
  }
}

// Grey with alpha in contiguous samples (two a pixel, of 8 or 16 bits) is
// put by PutGreyAlpha in place of the reader's routine.
void UseOwnGreyAlphaRoutine(TIFFRGBAImage& img) {
  const bool grey = img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE;
  if (!img.isContig || !grey || img.samplesperpixel != 2 || img.alpha == 0 || img.BWmap == nullptr ||
      img.put.contig == nullptr) {
    return;
  }
  if (img.bitspersample == 8) img.put.contig = PutGreyAlpha<uint8_t>;
  if (img.bitspersample == 16) img.put.contig = PutGreyAlpha<uint16_t>;
}

// Whether the first sample past the colour ones is marked as unspecified
// data (ExtraSamples 0), which TIFF 6.0 tells apart from alpha of either
// kind. The RGBA reader takes it for associated alpha when a pixel has four
// samples or more (for writers that mark their alpha so): the colours as
// stored, the data as their alpha, which they may exceed ((70, 126, 255)
// over a sample of 128 showed as (139, 251, 255)). Such a picture is read
// opaque, its colours as stored, as the file says.
bool FirstExtraIsData(TIFF* tif) {
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds);
  return count >= 1 && kinds != nullptr && kinds[0] == EXTRASAMPLE_UNSPECIFIED;
}

// Decodes the first directory's picture of the open TIFF.
bool Decode(TIFF* tif, const uint8_t* data, size_t size, Picture& out) {
  // The picture is admitted by its size and what the file can fill before
  // libtiff sets up a read of it.
  uint32_t width = 0, height = 0;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1 ||
      width == 0 || height == 0) {
    return false;
  }
  const uint64_t canHold = TiffCanHold(tif, width, size);
  if (!detail::Admit(out, width, height, 4, canHold)) return false;
  char message[1024] = {0};
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 1, message)) return false;
  UseOwnGreyAlphaRoutine(img);
  const bool ok = ReadStriles(img, width, height, canHold, data, size, out);
  if (ok) {
    const bool opaque = img.alpha == 0 || FirstExtraIsData(tif);
    out.hasAlpha = !opaque;
    out.premultiplied = out.hasAlpha;
    // The raster holds R, G, B, A bytes; swap to B, G, R, A, every alpha
    // opaque in an opaque picture (the reader's may come from data).
    uint8_t* p = out.bgra.data();
    const size_t n = out.bgra.size();
    const uint8_t alphaOr = opaque ? 0xFF : 0;
    for (size_t i = 0; i < n; i += 4) {
      std::swap(p[i], p[i + 2]);
      p[i + 3] |= alphaOr;
    }
  }
  TIFFRGBAImageEnd(&img);
  return ok;
}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Tiff) return false;
  MemoryFile file{data, size, 0};
  TIFF* tif = Open(file);
  if (tif == nullptr) return false;
  const bool ok = Decode(tif, data, size, out);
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

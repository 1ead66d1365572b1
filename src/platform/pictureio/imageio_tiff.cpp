// TIFF decoding on libtiff, read from memory.
//
// libtiff reads through our callbacks, which never go past the given bytes;
// its messages go to handlers of this open only (nothing is printed), and its
// single allocations are capped. The RGBA reader's put routines, which cover
// every layout libtiff knows, turn each strip or tile into pixels, but for
// grey of 16 bits or with an alpha, and RGB whose alpha is not the sample
// the reader takes (UseOwnRoutines); the strips and tiles are read here,
// each decoded once (ReadStriles). The output is premultiplied when the file
// has an alpha channel. A strip or tile that cannot be read fails the
// decode; one too large for any picture is told as the picture too large.
#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "platform/pictureio/imageio_tiff.h"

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
// and palette pictures, and the alpha plane, whichever of the planes after
// them it is).
// A tile's rows are `rowBytes` apart in a plane, or, for subsampled YCbCr,
// its rows of sampling blocks, `blockRows` rows each.
struct Striles {
  bool tiled = false;
  bool jbig = false;
  uint64_t across = 0, down = 0;
  uint64_t bytes = 0;
  uint16_t planes = 1;
  uint16_t colourPlanes = 1;
  uint16_t alphaPlane = 0;  // the alpha's plane in the file (the last read), or 0
  uint32_t blockRows = 1;
  uint64_t rowBytes = 0;
};

// Whether the reader takes the picture as grey, black or white at 0.
bool IsGrey(const TIFFRGBAImage& img) {
  return img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE;
}

// What LayoutOf finds of a picture's strips or tiles.
enum class Layout {
  Readable,
  // A tile 2^31 pixels wide or more: a put routine is told how much of a
  // tile row it skips in 32 bits. (The TIFF library refuses the directory
  // of a tile whose bytes it cannot count, or tiles it cannot count:
  // TilesTooLarge tells those.)
  TooLarge,
  // None that can be read.
  None,
};

// The layout of the picture `img` reads, as the reader set it up (a JPEG's
// colour mode chosen, SGILog data as 8 bits), whose alpha the put routines
// take from sample or plane `alphaAt` (0 for none).
Layout LayoutOf(const TIFFRGBAImage& img, uint16_t alphaAt, Striles& s) {
  TIFF* tif = img.tif;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  s.jbig = compression == COMPRESSION_JBIG;
  s.tiled = TIFFIsTiled(tif) != 0;
  if (s.tiled) {
    uint32_t tileWidth = 0, tileLength = 0;
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) != 1) {
      return Layout::None;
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
  if (s.across == 0 || s.down == 0 || s.bytes == 0) return Layout::None;
  if (s.across > INT32_MAX) return Layout::TooLarge;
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
      return Layout::None;
    }
  }
  if (img.isContig) return img.put.contig != nullptr ? Layout::Readable : Layout::None;
  s.colourPlanes = IsGrey(img) || img.photometric == PHOTOMETRIC_PALETTE ? 1 : 3;
  s.alphaPlane = alphaAt;
  s.planes = static_cast<uint16_t>(s.colourPlanes + (alphaAt != 0 ? 1 : 0));
  return img.put.separate != nullptr ? Layout::Readable : Layout::None;
}

// The fields of a TIFF's first directory a tile's size comes from, read
// here where the TIFF library refuses the directory: it does so when it
// cannot count the tiles in 32 bits (a tile's side and the picture's come
// to 2^32 or more) or size one in 63 (tiles of 2^31 - 16 pixels a side and
// 4 samples a pixel are 2^64 bytes), which is no damage of the file's but a
// tile too large for any picture. Either byte order, BigTIFF too; each
// field's first value, of 16, 32 or 64 bits (where the field holds it or
// at its offset), the first of a field named twice; bounds-checked.
struct TileFields {
  uint64_t width = 0, height = 0, tileWidth = 0, tileLength = 0;
  uint64_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG;
};

bool ReadTileFields(const uint8_t* d, size_t size, TileFields& f) {
  if (size < 8 || !((d[0] == 'I' && d[1] == 'I') || (d[0] == 'M' && d[1] == 'M'))) return false;
  const bool little = d[0] == 'I';
  // n bytes at `at` as a number in the file's byte order; false past the end.
  const auto number = [&](uint64_t at, unsigned n, uint64_t& v) {
    if (at > size || size - at < n) return false;
    v = 0;
    for (unsigned i = 0; i < n; ++i) v |= uint64_t{d[at + i]} << (8 * (little ? i : n - 1 - i));
    return true;
  };
  uint64_t version = 0, at = 0, count = 0;
  number(2, 2, version);
  const bool big = version == 43;
  if (!big && version != 42) return false;
  const unsigned offsetBytes = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  if (!number(big ? 8 : 4, offsetBytes, at) || !number(at, countBytes, count)) return false;
  at += countBytes;
  constexpr size_t kFields = 7;
  constexpr uint16_t kTags[kFields] = {TIFFTAG_IMAGEWIDTH,      TIFFTAG_IMAGELENGTH,   TIFFTAG_TILEWIDTH,
                                       TIFFTAG_TILELENGTH,      TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_BITSPERSAMPLE,
                                       TIFFTAG_PLANARCONFIG};
  uint64_t* const fields[kFields] = {&f.width, &f.height, &f.tileWidth, &f.tileLength,
                                     &f.samples, &f.bits, &f.planar};
  bool seen[kFields] = {};
  const uint64_t entries = std::min<uint64_t>(count, (size - at) / entryBytes);
  for (uint64_t i = 0; i < entries; ++i, at += entryBytes) {
    uint64_t tag = 0, type = 0, values = 0;
    number(at, 2, tag);
    number(at + 2, 2, type);
    number(at + 4, offsetBytes, values);
    const auto field = static_cast<size_t>(std::find(kTags, kTags + kFields, tag) - kTags);
    const unsigned valueBytes = type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : type == TIFF_LONG8 ? 8 : 0;
    if (field == kFields || seen[field] || valueBytes == 0 || values == 0) continue;
    // The values, where the entry holds them; at the offset it holds
    // otherwise.
    uint64_t valueAt = at + 4 + offsetBytes;
    if (values > offsetBytes / valueBytes && !number(valueAt, offsetBytes, valueAt)) continue;
    seen[field] = number(valueAt, valueBytes, *fields[field]);
  }
  return seen[0] && seen[1] && seen[2] && seen[3];
}

// Whether the TIFF `data` holds, which the library refuses, has a first
// directory whose tiles are too large as LayoutOf and ReadStriles judge
// them (2^31 pixels wide or more, or more bytes than the allowance beside
// the picture, at the samples and bits the directory gives, 1 where it
// gives none), told then with the picture's size in `why`.
bool TilesTooLarge(const uint8_t* data, size_t size, fileio::IoResult& why) {
  TileFields f;
  if (!ReadTileFields(data, size, f) || f.width == 0 || f.height == 0 || f.width > UINT32_MAX ||
      f.height > UINT32_MAX) {
    return false;
  }
  const uint64_t planeSamples = f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samples;
  const uint64_t bits =
      admission::Times(admission::Times(f.tileWidth, f.tileLength), admission::Times(planeSamples, f.bits));
  const auto width = static_cast<uint32_t>(f.width), height = static_cast<uint32_t>(f.height);
  if (f.tileWidth <= INT32_MAX && bits / 8 <= StrileAllowance(width, height)) return false;
  why = admission::TooLargeFor(width, height);
  return true;
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

// Decodes the strip or tile at pixel (col, row) into `planes`, one plane
// after another (`s.bytes` each). A JBIG stream whose header does not fit
// its strip or tile is not handed to the JBIG library.
bool ReadStrile(TIFF* tif, const Striles& s, uint32_t col, uint32_t row, const uint8_t* data, size_t size,
                uint8_t* planes) {
  for (uint16_t i = 0; i < s.planes; ++i) {
    const uint16_t plane = i < s.colourPlanes ? i : s.alphaPlane;
    const uint32_t strile = s.tiled ? TIFFComputeTile(tif, col, row, 0, plane) : TIFFComputeStrip(tif, row, plane);
    if (s.jbig && !JbigHeaderFits(tif, data, size, strile, s.bytes)) return false;
    uint8_t* into = planes + i * s.bytes;
    const tmsize_t n = static_cast<tmsize_t>(s.bytes);
    if ((s.tiled ? TIFFReadEncodedTile(tif, strile, into, n) : TIFFReadEncodedStrip(tif, strile, into, n)) <= 0) {
      return false;
    }
  }
  return true;
}

// The reader of a picture: the RGBA reader's setup (first, so that the put
// routines it is handed to find the rest) and where the alpha is, as this
// decoder takes it: the sample of a pixel (contiguous samples) or the plane
// (separate ones) `alphaAt`, 0 for none, of the kind `alphaKind`.
struct Reader {
  TIFFRGBAImage img;
  uint16_t alphaAt = 0;
  uint16_t alphaKind = 0;
  // Whether the picture has no alpha, whatever its put routine gives.
  bool opaque = true;
};
static_assert(std::is_standard_layout_v<Reader> && offsetof(Reader, img) == 0);

const Reader& ReaderOf(const TIFFRGBAImage* img) { return *reinterpret_cast<const Reader*>(img); }

// Reads the picture `reader` set up, of width x height pixels admitted with
// `canHold`, into `out`: each strip or tile is decoded once, into one buffer,
// and handed to the reader's put routine, which writes its pixels (R, G, B,
// A bytes) into the picture where it lies. The first is decoded before the
// picture's memory is taken, so that damaged data (of any coding: JPEG and
// the newer codings bound nothing the size limits do not) costs at most a
// strip or tile, never the picture. The rows come out as stored (the
// orientation tag is not applied). The buffer starts zeroed, as the reader's
// own does, without touching memory the decoder does not write.
bool ReadStriles(Reader& reader, uint32_t width, uint32_t height, uint64_t canHold, const uint8_t* data,
                 size_t size, Picture& out) {
  TIFFRGBAImage& img = reader.img;
  TIFF* tif = img.tif;
  Striles s;
  if (img.width != width || img.height != height) return false;
  const Layout layout = LayoutOf(img, reader.alphaAt, s);
  if (layout == Layout::None) return false;
  if (layout == Layout::TooLarge || admission::Times(s.bytes, s.planes) > StrileAllowance(width, height)) {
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
  uint8_t* alpha = s.alphaPlane != 0 ? plane[s.colourPlanes] : nullptr;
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

// A 16-bit sample taken to 8 bits, rounded to the nearest (v x 255 / 65535),
// as the RGBA reader takes 16-bit RGB; an 8-bit sample as it is.
inline uint32_t To8(uint8_t v) { return v; }
inline uint32_t To8(uint16_t v) { return (uint32_t{v} + 128) / 257; }

// A colour under an alpha of `alpha`, premultiplied where the alpha is
// unassociated, rounded as the RGBA reader premultiplies RGB.
inline uint32_t Under(uint32_t colour, uint32_t alpha, bool unassociated) {
  return unassociated ? (colour * alpha + 127) / 255 : colour;
}

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// The put routine of grey (`Colours` 1) or RGB (3) in contiguous samples of
// `Sample` each, where the RGBA reader's would read it otherwise (its grey
// routines take a 16-bit grey by its high byte and drop any alpha but the
// one of two samples at 8 bits; its RGB ones take the sample after the
// colours as the alpha, of the kind the first extra sample says): the
// colours rounded as the reader rounds 16-bit RGB, a grey black or white at
// 0 as the picture says; the alpha from the reader's sample, if any (opaque
// otherwise), the colours premultiplied by an unassociated one. Puts `w` x
// `h` pixels into `to`; past each row, `fromSkew` pixels of the strip or
// tile and `toSkew` of the picture are skipped.
template <typename Sample, size_t Colours>
void PutContig(TIFFRGBAImage* img, uint32_t* to, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromSkew,
               int32_t toSkew, unsigned char* from) {
  const Reader& reader = ReaderOf(img);
  const size_t alphaAt = reader.alphaAt;
  const bool unassociated = reader.alphaKind == EXTRASAMPLE_UNASSALPHA;
  const uint32_t invert = img->photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
  const size_t pixelBytes = size_t{img->samplesperpixel} * sizeof(Sample);
  for (; h > 0; --h) {
    for (uint32_t x = 0; x < w; ++x, from += pixelBytes) {
      Sample colours[Colours], alpha = 0;
      std::memcpy(colours, from, sizeof colours);
      uint32_t a = 255;
      if (alphaAt != 0) {
        std::memcpy(&alpha, from + alphaAt * sizeof(Sample), sizeof alpha);
        a = To8(alpha);
      }
      uint32_t rgb[3];
      for (size_t c = 0; c < 3; ++c) rgb[c] = Under(To8(colours[Colours == 1 ? 0 : c]) ^ invert, a, unassociated);
      *to++ = Pack(rgb[0], rgb[1], rgb[2], a);
    }
    from += static_cast<ptrdiff_t>(fromSkew) * static_cast<ptrdiff_t>(pixelBytes);
    to += toSkew;
  }
}

// The put routine of grey, or of RGB whose alpha the RGBA reader does not
// take as this decoder does, in separate planes of `Sample` each (grey: one
// plane, handed as all three colours), with the alpha plane the reader's,
// if any: as PutContig takes contiguous samples (the reader's
// own routine takes a grey plane as it is, white where the picture says
// black).
template <typename Sample>
void PutSeparate(TIFFRGBAImage* img, uint32_t* to, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromSkew,
                 int32_t toSkew, unsigned char* red, unsigned char* green, unsigned char* blue,
                 unsigned char* alphaPlane) {
  const Reader& reader = ReaderOf(img);
  const bool unassociated = reader.alphaKind == EXTRASAMPLE_UNASSALPHA;
  const uint32_t invert = img->photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
  unsigned char* const planes[4] = {red, green, blue, reader.alphaAt != 0 ? alphaPlane : nullptr};
  size_t at = 0;
  for (; h > 0; --h) {
    for (uint32_t x = 0; x < w; ++x, at += sizeof(Sample)) {
      uint32_t v[4] = {0, 0, 0, 255};
      for (int c = 0; c < 4; ++c) {
        if (planes[c] == nullptr) continue;
        Sample sample = 0;
        std::memcpy(&sample, planes[c] + at, sizeof sample);
        v[c] = To8(sample);
      }
      for (int c = 0; c < 3; ++c) v[c] = Under(v[c] ^ invert, v[3], unassociated);
      *to++ = Pack(v[0], v[1], v[2], v[3]);
    }
    at += static_cast<size_t>(fromSkew) * sizeof(Sample);
    to += toSkew;
  }
}

// Whether the first sample past the colour ones is marked as unspecified
// data (ExtraSamples 0), which TIFF 6.0 tells apart from alpha of either
// kind. The RGBA reader takes it for associated alpha when a pixel has four
// samples or more (for writers that mark their alpha so).
bool FirstExtraIsData(TIFF* tif) {
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds);
  return count >= 1 && kinds != nullptr && kinds[0] == EXTRASAMPLE_UNSPECIFIED;
}

// Where the alpha of an RGB or grey picture is: the first extra sample
// marked as alpha, associated (1) or unassociated (2), wherever it comes
// among them (after a sample of unspecified data, 0, which TIFF 6.0 tells
// apart from alpha, say); the reader's own reading of RGB in four samples
// without the ExtraSamples field (associated alpha, as writers of
// premultiplied RGBA leave it) stands. None when no extra sample is
// alpha, or the sample lies past the pixel's. {sample, kind}.
std::pair<uint16_t, uint16_t> AlphaOf(TIFF* tif, const TIFFRGBAImage& img) {
  const uint16_t colours = IsGrey(img) ? 1 : 3;
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds);
  if (count == 0 && colours == 3 && img.samplesperpixel == 4 && img.alpha == EXTRASAMPLE_ASSOCALPHA) {
    return {3, EXTRASAMPLE_ASSOCALPHA};
  }
  for (uint16_t i = 0; kinds != nullptr && i < count; ++i) {
    if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) {
      const uint32_t at = uint32_t{colours} + i;
      if (at >= img.samplesperpixel) return {0, 0};
      return {static_cast<uint16_t>(at), kinds[i]};
    }
  }
  return {0, 0};
}

// Sets up where the alpha of `reader`'s picture is, and the put routines of
// this decoder where the RGBA reader's would read it otherwise: grey of 8
// bits with an alpha and grey of 16 bits, RGB whose alpha is not where or
// of the kind the reader takes it (PutContig), and grey and such RGB in
// separate planes (PutSeparate). Pictures of other kinds keep
// the reader's reading of their extra samples (its alpha plane, if any,
// the one after the colours), and are opaque when the first is data.
void UseOwnRoutines(Reader& reader) {
  TIFFRGBAImage& img = reader.img;
  const bool grey = IsGrey(img);
  if (!grey && img.photometric != PHOTOMETRIC_RGB) {
    reader.alphaAt = img.alpha != 0 ? 3 : 0;
    reader.alphaKind = img.alpha;
    reader.opaque = img.alpha == 0 || FirstExtraIsData(img.tif);
    return;
  }
  const auto [at, kind] = AlphaOf(img.tif, img);
  reader.alphaAt = at;
  reader.alphaKind = kind;
  reader.opaque = at == 0;
  const bool bits8 = img.bitspersample == 8, bits16 = img.bitspersample == 16;
  // The reader takes the sample after the colours as alpha of its kind, or
  // none.
  const bool readersAlpha = at == 0 ? img.alpha == 0 : at == 3 && kind == img.alpha;
  if (!img.isContig) {
    if (img.put.separate == nullptr || (!grey && readersAlpha)) return;
    if (bits8) img.put.separate = PutSeparate<uint8_t>;
    if (bits16) img.put.separate = PutSeparate<uint16_t>;
  } else if (grey) {
    if (img.put.contig == nullptr) return;
    if (bits8 && at != 0) img.put.contig = PutContig<uint8_t, 1>;
    if (bits16) img.put.contig = PutContig<uint16_t, 1>;
  } else if (img.put.contig != nullptr && at != 0 && !readersAlpha) {
    if (bits8) img.put.contig = PutContig<uint8_t, 3>;
    if (bits16) img.put.contig = PutContig<uint16_t, 3>;
  }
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
  Reader reader;
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&reader.img, tif, 1, message)) return false;
  UseOwnRoutines(reader);
  const bool ok = ReadStriles(reader, width, height, canHold, data, size, out);
  if (ok) {
    const bool opaque = reader.opaque;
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
  TIFFRGBAImageEnd(&reader.img);
  return ok;
}

}  // namespace

DeclaredSize TiffDeclaredSize(const uint8_t* data, size_t size) {
  if (Sniff(data, size) != Format::Tiff) return {};
  MemoryFile file{data, size, 0};
  TIFF* tif = Open(file);
  if (tif == nullptr) return {};
  uint32_t width = 0, height = 0;
  DeclaredSize declared;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1) {
    declared = {width, height};
  }
  TIFFClose(tif);
  return declared;
}

bool DecodeTiff(const uint8_t* data, size_t size, Picture& out) {
  out.clear();
  if (Sniff(data, size) != Format::Tiff) return false;
  MemoryFile file{data, size, 0};
  TIFF* tif = Open(file);
  if (tif == nullptr) {
    fileio::IoResult why;
    if (TilesTooLarge(data, size, why)) detail::Refuse(out, why);
    detail::ClearAfterFailure(out);
    return false;
  }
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

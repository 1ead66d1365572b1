// Picture decoders and encoders of the platform imaging service.
//
// Decoding turns the bytes of a PNG (libpng), JPEG (libjpeg-turbo), TIFF
// (libtiff), GIF (giflib, first image), BMP or ICO file (our own decoders)
// into a plain decoded picture: width, height and 8-bit B, G, R, A pixels,
// top row first. Encoding writes PNG (filtered as libpng does, deflated with
// zlib on every processor) and JPEG (libjpeg-turbo) from premultiplied
// 32-bit pixels such as a surface holds.
//
// Every decoder takes hostile input: sizes are computed in 64 bits, library
// errors and allocation failures end the decode with false, and nothing is
// read outside the given bytes. The size a header declares is judged by the
// one admission of the picture readers (admission::Admit) before anything of
// that size is allocated: beyond the limits, the picture is too large, with
// its size; larger than the file's data can fill (each format's own bound,
// below), the file is damaged. A failed decode leaves the output picture
// empty and says why (Picture::failure). A picture is refused for its pixel
// count, never for the length of one side: a strip 100000 pixels long and 2
// high decodes like any other picture of 200000 pixels.
//
// The "system picture loader" (SystemPictureLoad) is the narrower decoder the
// BMP reader hands its input to: BMP of every variant, JPEG, GIF and ICO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/fileio.h"
#include "platform/draw/pixel_view.h"

namespace imageio {

enum class Format { Unknown, Png, Jpeg, Tiff, Gif, Bmp, Ico };

// The format the leading bytes announce (signature only; nothing is decoded).
// ICO and CUR files both report Ico.
Format Sniff(const uint8_t* data, size_t size);
const char* FormatName(Format format);

// Picture object types, as the picture loader reports them.
namespace PictureType {
constexpr int32_t None = 0;
constexpr int32_t Bitmap = 1;
constexpr int32_t Icon = 3;
}  // namespace PictureType

// A decoded picture.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  // width x height pixels, 4 bytes each in the order blue, green, red,
  // alpha; the top row first; rows exactly width x 4 bytes long.
  std::vector<uint8_t> bgra;
  // True when the colour bytes are already multiplied by alpha (TIFF files
  // with an alpha channel, which libtiff hands out premultiplied). Every other
  // decode gives straight (unmultiplied) colours.
  bool premultiplied = false;
  // Whether the file carries alpha or transparency (an alpha channel, a
  // transparent colour, an icon mask). Without it every alpha byte is 255.
  bool hasAlpha = false;
  Format format = Format::Unknown;
  // PictureType::Icon for ICO and CUR files, PictureType::Bitmap otherwise.
  int32_t pictureType = PictureType::None;

  // GIF only: the colour index of every pixel (width x height bytes, top row
  // first; pixels outside the first image hold the transparent index, or 0),
  // the colour table the first image uses as red, green, blue triples, and
  // the transparent index of its graphic control extension (-1: none).
  // Indexes beyond the table show as opaque black in `bgra`.
  std::vector<uint8_t> indexes;
  std::vector<uint8_t> palette;
  int32_t transparentIndex = -1;

  // After a decode that failed, why, when it says more than "no picture":
  // the picture needs more memory than a picture may have, or than there was
  // (Reason::PictureTooLarge, with the size its file declares), or the file
  // could not be read (DecodeFile: the read's own reason). The first such
  // refusal of a decode stands. ok after a success and after a decode
  // that found no picture or a damaged one (Failure() then says
  // Reason::NotAPicture).
  fileio::IoResult failure;

  bool empty() const { return width <= 0 || height <= 0; }
  void clear();
  // Why the decode gave no picture: `failure`, else Reason::NotAPicture; ok
  // when it holds a picture.
  fileio::IoResult Failure() const;
};

// Largest picture a decoder accepts, in pixels: the limit of the readers'
// admission (admission::MaxPixels, default 2^28, a 1 GiB buffer). Fuzzing
// and tests may lower it; the setting is process-wide.
uint64_t MaxPixels();
void SetMaxPixels(uint64_t pixels);

// Decodes any supported format (chosen by its signature).
bool Decode(const uint8_t* data, size_t size, Picture& out);
inline bool Decode(const std::vector<uint8_t>& data, Picture& out) { return Decode(data.data(), data.size(), out); }
// Whether the first bytes of a file of `fileBytes` bytes (`head`, `size` of
// them) already refuse it, as its decode would, so that the rest need not
// be read: the picture its header declares is beyond the limits (too large,
// with its size; PNG, JPEG, BMP, GIF) or more than the rest of the file can
// fill (damaged; PNG, BMP), the decoder refuses its header (BMP) or its
// chunks or the first row of its image data (PNG: damaged), or they are of
// no format the decoders know (no picture; a start of fewer than 8 bytes,
// shorter than a signature, decides nothing). Ok when they do not decide:
// TIFF and ICO, or a header not within them.
fileio::IoResult HeaderRefusal(const uint8_t* head, size_t size, uint64_t fileBytes);
// Reads the file (at most fileio::kMaxReadBytes) and decodes it. Its start
// is read first, as every read of a picture file reads it (ReadPictureFile
// in imageio_probe.h): a file whose start already refuses it (damaged or too
// large there, or by HeaderRefusal) is not read further.
bool DecodeFile(const std::string& path, Picture& out);

// The decoders of the single formats. Each refuses data of another format.
// PNG: every colour type and depth; 16-bit samples keep their high byte;
// gamma and colour chunks are not applied. A file whose image data is cut
// short fails; one whose data (what follows the header) could not fill its
// picture even at deflate's largest ratio is damaged from its header on.
bool DecodePng(const uint8_t* data, size_t size, Picture& out);
// JPEG: grey, YCbCr and RGB files; CMYK and YCCK files are converted to RGB
// (Adobe-inverted data recognised). No EXIF orientation is applied: the
// picture is returned as stored.
// A file cut short decodes with its missing rows filled by libjpeg (grey),
// as viewers show such files, so its data fills any size and the size
// limits alone judge it; progressive files with more than 500 scans are
// refused.
bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out);

// Where a decoder that sizes the picture itself writes it: Allocate makes
// room for width x height pixels (false refuses the picture), Row gives row y
// counted from the top, 4 bytes a pixel in B, G, R, A order.
class RowTarget {
 public:
  virtual ~RowTarget() = default;
  virtual bool Allocate(int32_t width, int32_t height) = 0;
  virtual uint8_t* Row(int32_t y) = 0;
};
// The size a JPEG's header declares; false for data that is not a JPEG with
// a readable header, or whose picture the readers' admission refuses.
bool JpegHeaderSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
// A JPEG at 1/denominator of its size through the decoder's own DCT scaling
// (1, 2, 4 or 8; each side rounded up), for pictures shown much smaller than
// they are: grey, YCbCr and RGB files only (false for anything else, a
// damaged header or a picture the admission refuses), every pixel opaque
// (alpha 255). A body cut short decodes with its missing rows filled, as
// DecodeJpeg does. On false the target may hold a partly written picture,
// and `failure`, when given, says why: Reason::PictureTooLarge with the
// full size (beyond the limits, or the decoder's memory ran out: errnum
// ENOMEM), else Reason::NotAPicture (damaged, not a JPEG of those kinds, or
// the target refused the size), or Reason::OutOfMemory when no decoder
// could be set up.
bool DecodeJpegScaled(const uint8_t* data, size_t size, int denominator, RowTarget& target,
                      fileio::IoResult* failure = nullptr);
// TIFF: the first directory, any layout libtiff can read (strips or tiles,
// contiguous or planar, palette, grey, RGB, CMYK, YCbCr, 1 to 16 bits). The
// orientation tag is not applied (rows as stored). A strip or tile that
// cannot be read fails the decode. A picture more than the file could hold
// (uncompressed), or expand to (PackBits, LZW, Deflate, the fax codings),
// is damaged before anything of its size is allocated.
bool DecodeTiff(const uint8_t* data, size_t size, Picture& out);
// GIF: the first image, placed on the logical screen (a canvas as large as
// the screen and the image together); pixels the image does not cover and
// pixels of the transparent index are transparent black. Interlaced images
// are de-interlaced. A file cut inside the image data fails. The canvas is
// no data and is judged by the size limits alone (its colour indexes
// counted); the first image must be one its LZW data could cover.
bool DecodeGif(const uint8_t* data, size_t size, Picture& out);
// How many zeros a GIF's blocks may have between them before the first
// image, where the format has none: the program's GIF reader passes over
// them (this decoder over none), up to this many. Beyond them the file is
// damaged for both: a GIF's signature followed by zeros is told so having
// read twice that, not the whole file (ReadStart in imageio_probe.h).
constexpr uint64_t kGifStrayZeros = uint64_t{64} << 10;
// BMP with its 14-byte file header: the 12-byte core (OS/2 1.x) header, the
// OS/2 2.x header and the 40/52/56/108/124-byte Windows headers; 1, 2, 4, 8,
// 16, 24 and 32 bits; no compression, RLE8, RLE4, bit fields and alpha bit
// fields; bottom-up and top-down rows. 32-bit bit fields with an alpha mask
// give alpha (a file whose alpha is 0 everywhere counts as opaque); other
// BMPs are opaque. Palette indexes beyond the palette give black; pixels that
// run-length data skips take palette colour 0. Uncompressed pixel data cut
// short fails (only the last row's padding may be missing); run-length data
// that ends early keeps what it has, but a picture taller than its codes
// could reach (a delta moves 255 rows in 4 bytes) is damaged.
bool DecodeBmp(const uint8_t* data, size_t size, Picture& out);
// ICO and CUR: the largest entry (ties: the deeper, then the earlier one),
// from bitmap data (1 to 32 bits with its AND mask; a 32-bit entry whose
// alpha is 0 everywhere uses its mask) or from embedded PNG data. A bitmap
// entry must hold all its rows. When no entry decodes, the first entry's
// refusal that says more than "damaged" is told.
bool DecodeIco(const uint8_t* data, size_t size, Picture& out);

// The system picture loader behind the BMP reader: BMP (every variant that
// DecodeBmp reads), JPEG, GIF (first image) and ICO/CUR. PNG, TIFF and any
// other data are refused (false, `out` empty), so that they reach the later
// readers. Results are never premultiplied. It does not depend on the
// imaging service being switched on (gdiplus::Available).
bool SystemPictureLoad(const uint8_t* data, size_t size, Picture& out);
inline bool SystemPictureLoad(const std::vector<uint8_t>& data, Picture& out) {
  return SystemPictureLoad(data.data(), data.size(), out);
}

// Copies a decoded picture into 32-bit premultiplied pixel memory (a
// surface): `dstTopRow` points at the destination's top row and `dstStride`
// is the byte step from one row to the row below it (negative for bottom-up
// memory such as a surface's). Straight colours are premultiplied by
// truncation (c x a / 255).
void CopyPremultiplied(const Picture& picture, uint8_t* dstTopRow, ptrdiff_t dstStride);

// The encoders take the pixels as a gdi::PixelView (premultiplied B, G, R,
// A bytes, its rows in either order) and refuse one that is not Usable().
// They do not go by the view's `alpha`: the PNG encoder reads every alpha
// byte, the JPEG encoder none.
//
// PNG: colours un-premultiplied by truncation (c x 255 / a, transparent
// pixels black); RGBA, or RGB when every pixel is opaque; 8 bits a sample;
// zlib level 6. A large picture is deflated in pieces on every processor
// (one zlib stream all the same); a small one comes out as libpng writes it.
// `out` receives exactly the encoded bytes (empty after a failure).
bool EncodePng(const gdi::PixelView& pixels, std::vector<uint8_t>& out);
// JPEG at quality 1..100 (values outside are clamped), baseline, 4:2:0,
// the standard Huffman tables. The alpha byte is dropped: the premultiplied
// colours are the picture over black, so transparent pixels become black.
// A large picture is encoded in bands of whole rows of blocks on every
// processor, joined into one file with a restart marker between two bands;
// it decodes to the pixels of the file encoded whole.
bool EncodeJpeg(const gdi::PixelView& pixels, int quality, std::vector<uint8_t>& out);
// The picture as a JPEG file of it at `quality` decodes: EncodeJpeg, then
// DecodeJpegScaled at its own size, written over the pixels (`topRow` and
// `stride` as a gdi::PixelView's `top` and `stride`; every alpha byte
// becomes 255). A large picture is done in bands of whole rows of blocks on
// every processor, each band encoded and decoded with a row of blocks of
// its neighbours on either side, which the decoder's smoothing of the
// colour reads: the same pixels as the whole file, without the file. False
// when the picture is more than a JPEG holds or memory runs out (the pixels
// may then be partly changed).
bool JpegRoundTrip(uint8_t* topRow, int32_t width, int32_t height, ptrdiff_t stride, int quality);

}  // namespace imageio

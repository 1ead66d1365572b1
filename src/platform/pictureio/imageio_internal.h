// Helpers shared by the decoders and encoders of imageio (not for callers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/draw/row_bands.h"
#include "platform/pictureio/imageio.h"

namespace imageio {
struct HeaderProbe;
}

namespace imageio::detail {

// The readers' admission of a picture of width x height that the decode
// holds at `bytesPerPixel` bytes a pixel, of which the file's data can fill
// `fileCanHold` pixels (admission::Admit). False, with the refusal noted in
// the picture (Refuse), when it is not admitted.
bool Admit(Picture& picture, int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t fileCanHold);
// Admits the picture (at 4 bytes a pixel: the colour indexes kept besides
// when `withIndexes` count against no limit) and sizes it to width x height
// pixels, every byte 0, and its indexes to as many bytes of `indexFill`.
// False (picture cleared) when it is not admitted or its memory cannot be
// had, which is noted as too large for the memory there is
// (admission::NoMemoryFor), whichever of the two allocations failed.
bool Allocate(Picture& picture, int64_t width, int64_t height, uint64_t fileCanHold, bool withIndexes = false,
              uint8_t indexFill = 0);
// Notes why a decode gave no picture; the first refusal that says more than
// "no picture" (Reason::NotAPicture) stands.
void Refuse(Picture& picture, const fileio::IoResult& why);
// Empties a picture after a failed decode, keeping why it failed.
void ClearAfterFailure(Picture& picture);

// Each format's part of HeaderRefusal: `head` holds the first `size` bytes
// of a file of `fileBytes` bytes in that format. Ok when they do not decide.
fileio::IoResult PngHeaderRefusal(const uint8_t* head, size_t size, uint64_t fileBytes);
fileio::IoResult BmpHeaderRefusal(const uint8_t* head, size_t size, uint64_t fileBytes);
fileio::IoResult JpegHeaderRefusal(const uint8_t* head, size_t size);
fileio::IoResult GifHeaderRefusal(const uint8_t* head, size_t size);

// Each format's part of ProbeHeader (imageio_probe.h), beside its decoder:
// the first `size` bytes at `data` of a file in that format.
HeaderProbe ProbePng(const uint8_t* data, size_t size);
HeaderProbe ProbeGif(const uint8_t* data, size_t size);
HeaderProbe ProbeBmp(const uint8_t* data, size_t size);
HeaderProbe ProbeJpeg(const uint8_t* data, size_t size);

// Little- and big-endian reads; the caller has checked the bounds.
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
inline uint16_t U16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t U32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Tables of c x a / 255 and c x 255 / a (both truncating; the second
// clamped to 255 and 0 for a = 0), indexed [a][c].
const uint8_t* PremultiplyTable();
const uint8_t* UnpremultiplyTable();

// After a decode with an alpha channel: when every alpha byte is 0 the
// channel carries nothing (a common writer habit), so every pixel becomes
// opaque and the result is false; otherwise true.
bool KeepAlphaUnlessAllZero(Picture& picture);

// How the PNG encoder splits its work (EncodePng takes the defaults): the
// filtered rows go to zlib in pieces of whole rows, `pieceBytes` of filtered
// data or less (at least one row), deflated on up to `threads` threads. A
// picture of one piece is deflated on the calling thread as one stream.
struct PngSplit {
  size_t pieceBytes = size_t{1} << 20;
  rowbands::Threads threads;
};
bool EncodePng(const gdi::PixelView& pixels, const PngSplit& split, std::vector<uint8_t>& out);

// How the JPEG encoder and JpegRoundTrip split their work (the public
// functions take the defaults): a picture of fewer than 2 x `minBandRows`
// rows is one band, encoded (and decoded) whole; a taller one is cut into
// `bands` bands of at least `minBandRows` rows (fewer where the rows run
// out). With `bands` 0 the encoder takes bands of its own that follow the
// picture's size alone, 64 rows high (256 bands at most), so the file is the
// same however many threads encode it; JpegRoundTrip takes one a thread (its
// pixels are those of the whole file however it is cut). The bands run on
// up to `threads` threads.
struct JpegSplit {
  size_t bands = 0;
  int32_t minBandRows = 256;
  rowbands::Threads threads;
};
// EncodeJpeg in bands of whole rows of 16 pixels, each band encoded on its
// own and the bands joined into one baseline file whose restart interval is
// one band's blocks (the band height shrinks where a band of the height
// asked for would pass the 65535 blocks an interval holds): a decoder reads
// the pixels of the file encoded whole. A picture too small for two bands
// is encoded whole, without restart markers.
bool EncodeJpeg(const gdi::PixelView& pixels, int quality, const JpegSplit& split, std::vector<uint8_t>& out);
bool JpegRoundTrip(uint8_t* topRow, int32_t width, int32_t height, ptrdiff_t stride, int quality,
                   const JpegSplit& split);

}  // namespace imageio::detail

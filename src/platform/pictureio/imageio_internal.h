// Helpers shared by the decoders and encoders of imageio (not for callers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/draw/row_bands.h"
#include "platform/pictureio/imageio.h"

namespace imageio::detail {

// Sizes the picture to width x height pixels (every byte 0) after checking
// the pixel limit in 64 bits. False (picture cleared) when the size is
// refused or memory runs out; a positive size refused for the memory it needs
// (more pixels than MaxPixels, a side beyond 31 bits, an allocation that
// failed) is noted in picture.tooLarge.
bool Allocate(Picture& picture, int64_t width, int64_t height);
// Notes a picture of width x height as too large (the first note stands).
void NoteTooLarge(Picture& picture, int64_t width, int64_t height);
// Empties a picture after a failed decode, keeping its too-large note.
void ClearAfterFailure(Picture& picture);

// Little-endian reads; the caller has checked the bounds.
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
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

// How JpegRoundTrip splits its work (it takes the defaults): `bands` bands
// (0: one a thread) of at least `minBandRows` rows each, on up to `threads`
// threads. A picture of one band is encoded and decoded whole.
struct JpegSplit {
  size_t bands = 0;
  int32_t minBandRows = 256;
  rowbands::Threads threads;
};
bool JpegRoundTrip(uint8_t* topRow, int32_t width, int32_t height, ptrdiff_t stride, int quality,
                   const JpegSplit& split);

}  // namespace imageio::detail

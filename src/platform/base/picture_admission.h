// The one decision whether a picture a file declares may be decoded.
//
// Every reader asks it once it knows the picture's size from its header, and
// before it allocates anything of that size: the width and height as the
// file declares them, the bytes a pixel of the picture takes in memory (4 for
// a surface; what a reader keeps besides, an index a pixel or row buffers,
// counts against no limit, and memory for it that cannot be had is told as
// for the picture, NoMemoryFor), and how many pixels the file's data can
// fill at most (a format's own bound: the rows an
// uncompressed file holds, what its compressed data can expand to). The
// answer is admitted, or the typed reason the user is told:
//   - a side below 1, or more pixels than the file can fill: the file is
//     damaged (Reason::NotAPicture); its header promises what its data
//     cannot hold, so nothing of that size is allocated;
//   - more pixels than a picture may have (PixelLimit), more bytes than a
//     picture may take (kMaxPictureBytes), or a side beyond 31 bits: too
//     large, with the size as declared (Reason::PictureTooLarge).
// The size limits are judged first: a file that declares a picture no
// memory may hold is told so with its size, whatever its data.
#pragma once

#include <cstdint>

#include "platform/base/fileio.h"

namespace admission {

// Largest picture a decode makes, in pixels (2^28 by default: a 1 GiB
// surface). Tests and fuzzing may lower it; the setting is process-wide.
uint64_t MaxPixels();
void SetMaxPixels(uint64_t pixels);

// A lower pixel limit for the decodes of one caller that needs one (a
// loader that holds more than the picture while it works): while it lives,
// the admissions asked on this thread refuse as too large a picture of more
// pixels than `pixels`, as they refuse one beyond MaxPixels(). MaxPixels(),
// and the decodes of every other thread, stay as they are; a limit above
// MaxPixels() changes nothing, and of limits held at once the lowest holds.
class CallerLimit {
 public:
  explicit CallerLimit(uint64_t pixels);
  ~CallerLimit();
  CallerLimit(const CallerLimit&) = delete;
  CallerLimit& operator=(const CallerLimit&) = delete;

 private:
  uint64_t previous_;
};
// The pixel limit the admissions of the calling thread apply now:
// MaxPixels(), or the lowest CallerLimit of this thread below it.
uint64_t PixelLimit();
// Largest memory a picture's pixels may take, whatever its pixel count; also
// the largest bitmap the drawing layer makes.
constexpr uint64_t kMaxPictureBytes = uint64_t{1} << 30;
// What a file that fills any size from any data can hold.
constexpr uint64_t kUnbounded = UINT64_MAX;

// Admitted ({}), or why not (see above).
fileio::IoResult Admit(int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t fileCanHold);
// Too large for the limits, with its size, as Admit tells a size beyond
// them: for a limit a reader meets further on (a library's own memory
// limit). A side below 1 is Reason::NotAPicture.
fileio::IoResult TooLargeFor(int64_t width, int64_t height);
// An admitted picture whose memory could not be had now: too large for the
// memory there is, with its size (Reason::PictureTooLarge, its errnum
// ENOMEM, which tells it from a size beyond the limits). A side below 1 is
// no picture to tell the size of: Reason::NotAPicture.
fileio::IoResult NoMemoryFor(int64_t width, int64_t height);
// Whether a refusal says the memory ran out (NoMemoryFor, or
// Reason::OutOfMemory), rather than something about the file itself.
bool MemoryRanOut(const fileio::IoResult& why);

// How many pixels of `width` a row-by-row file holds: whole rows of
// `rowBytes` in `dataBytes`, the last row's padding allowed to be missing
// (`lastRowBytes`, at most rowBytes, is what the last row needs). 0 for a
// zero row length.
uint64_t PixelsInRows(uint64_t dataBytes, uint64_t rowBytes, uint64_t lastRowBytes, uint64_t width);
// At most how many bytes `compressedBytes` of data expand to when each input
// byte gives at most `ratio` output bytes (saturating, never wraps).
uint64_t Expanded(uint64_t compressedBytes, uint64_t ratio);
// The product of two counts, saturating at kUnbounded.
uint64_t Times(uint64_t a, uint64_t b);

// What one byte of compressed data can give at most, per coding.
//
// Deflate (zlib, PNG, TIFF): the longest match is 258 bytes, and a match is a
// length code and a distance code. A dynamic Huffman block may give both
// codes one bit each, so two bits of input repeat 258 bytes: 4 matches a
// byte, 4 x 258 = 1032 bytes (the bound zlib documents for its inflate).
// Block headers and the stream's own header and check only lower it.
constexpr uint64_t kDeflateRatio = 1032;
// LZW (GIF, TIFF): a table of 4096 entries, each string one byte longer than
// an entry before it, holds no string longer than 4096 bytes; one code
// stands for one string.
constexpr uint64_t kLzwLongestString = 4096;

}  // namespace admission

// The PNG reader: reads a PNG picture from a byte range or an open file into
// a surface.
//
// The picture is offered to the platform decoder first; only when that fails
// does the reader decode it itself: it walks the chunks, then inflates the
// image data with zlib (or, when zlib is switched off or would refuse the
// data, with the program's own inflate) and reconstructs the pixels row by
// row straight into the surface. The surface is made once the first row
// (of the first pass, interlaced) is inflated: data that ends or breaks
// before it makes a damaged file that cost a row, not the picture. Image
// data that ends after it counts as zeros for the rows it does not reach;
// data beyond the picture is ignored. The picture must be one the image
// data could fill, though: more rows than it expands to at most (deflate's
// ratio) make a damaged file.
//
// Result and surface:
// - false: the data is not a PNG (no signature, or a range outside the
//   array); the surface is untouched.
// - true: the data is a PNG. Whether a picture was produced shows in the
//   surface alone: Handle() is non-zero exactly when it holds the picture
//   (ImageType 10, Alpha set for colour types 4 and 6 and for any
//   transparency chunk in force). A PNG that cannot be decoded leaves the
//   surface empty; FailureReason() then says why.
//
// Decoding rules: chunk CRCs are checked only while zlib is available, and a
// stored CRC of 0 is never checked; a header with a bit depth / colour type
// pair PNG forbids or a zero or negative side is refused; the picture the
// header declares is judged by the readers' admission as soon as the header
// is read, over what follows it in the data (beyond the limits: too large,
// its size noted on the surface; more than that data can fill: damaged),
// and again over the image data the chunks hold; data without a header
// chunk fails; a chunk that runs past the end of the data or a missing end
// chunk fails, and so does one before the header whose type is not four
// letters (no chunk: zeros after the signature); such chunks after the
// header are passed over, but more than imageio::png::kStrayChunkBytes of
// them (64 KiB) between the header and the first image data fail; unknown
// chunks are skipped.
//
// One reader object serves one load; make a fresh one for each call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/fileio.h"

class c32bppDIB;
namespace imageio::png {
struct Header;
}  // namespace imageio::png
namespace codecs::png {
using Header = imageio::png::Header;
struct Colors;
}  // namespace codecs::png

class cPNGparser {
 public:
  // Reads the PNG that starts at Stream[streamOffset] and is streamLength
  // bytes long, in place. A negative offset or length, or a range that does
  // not lie within the bytes, gives false with the surface untouched.
  // GlobalToken is the caller's platform-decoder session (0 = none; the
  // bridge starts its own when needed).
  bool LoadStream(std::span<const uint8_t> Stream, c32bppDIB& dibClass, int64_t streamOffset, int64_t streamLength,
                  uint32_t GlobalToken = 0);

  // Reads the PNG file open as FileHandle (a readable descriptor, positioned
  // anywhere; read with positioned reads, its offset is not moved) whose path
  // is filename (given to the platform decoder). Files of 56 bytes or less
  // are not examined (false).
  bool LoadFile(int FileHandle, const std::string& filename, c32bppDIB& dibClass, uint32_t GlobalToken = 0);

  // What the start of a PNG file of `fileBytes` bytes (`head`, its first
  // bytes) refuses for the surface's reader order, so that the rest need not
  // be read: what the platform decoder, tried first, refuses from it
  // (imageio::HeaderRefusal) and this reader's own decode refuses too,
  // judged as it reads the chunks the start holds (a chunk that runs past
  // the file's end, a header or palette it refuses, no chunk before the
  // header, more than it passes over after it) and as it inflates the
  // first row from the image data the start holds (with zlib, then with its
  // own inflate where zlib refuses the data): where the start does not reach the end chunk, a later header may
  // replace the one it holds, so only data that breaks or ends before any
  // header's first row refuses the file. Ok when either may give the
  // picture.
  static fileio::IoResult StartRefusal(std::span<const uint8_t> head, uint64_t fileBytes);

  // The description of an error the reader met and left unresolved (a failed
  // read of the file); empty otherwise. The caller may show it.
  const std::string& ErrorDescription() const { return m_ErrorDescription; }
  // True when the load stopped because memory for a chunk of the file ran
  // out; the caller should end its search among the readers.
  bool ResourceExhausted() const { return m_ResourceExhausted; }
  // Why a PNG produced no picture (one line); empty when a picture was
  // produced or the data is not a PNG.
  const std::string& FailureReason() const { return m_FailureReason; }

 private:
  class Source;
  struct Span;
  struct Chunks;
  // The platform decoder, else the chunk walk and our own decode.
  bool Parse(Source& source, c32bppDIB& host, uint32_t GlobalToken, const std::string& filename);
  // Walks the chunks from the signature to the end chunk, checking the
  // header, palette and transparency chunks as it meets them and noting
  // where the image data lies; the failure, or nullptr.
  const char* WalkChunks(Source& source, bool checkCrc, Chunks& chunks);
  // Decodes the image data the walk found into the host (zlib row by row,
  // else our own inflate), which is sized to the picture only once the
  // first row is in hand; the failure (the host then empty), or nullptr.
  static const char* DecodeImageData(Source& source, bool checkCrc, Chunks& chunks, c32bppDIB& host);
  // What the chunks of a whole walk lack for a picture: image data, a
  // header, image data that can fill its picture (the refusal noted); the
  // failure, or nullptr.
  static const char* WhatTheChunksLack(Chunks& chunks);
  // Whether the own decode refuses the picture at its first row, judged from
  // the image data the walk found in the bytes held (a piece of it, or all),
  // for the header it found, or for any header where a later one may come.
  static bool FirstRowRefused(Source& source, const Chunks& chunks, bool checkCrc);
  // Our own inflate of all the image data in one piece into the host (sized
  // at the first row, unless it holds the picture already), rows the data
  // does not reach after the first as zeros; the failure, or nullptr.
  static const char* InflateWhole(Source& source, const Chunks& chunks, int64_t expected, c32bppDIB& host);
  // Inflates the image data with zlib one row at a time into the host,
  // sized at the first row: 1 done, 0 the scan lines are invalid, -1 zlib's
  // verdict differs from a single inflate into a buffer of the expected
  // size (the caller decodes with our own inflate instead), -2 no surface
  // of the picture's size (noted on the host), -3 the stream ends before
  // the first row.
  static int InflateRows(Source& source, const std::vector<Span>& spans, const codecs::png::Header& header,
                         const codecs::png::Colors& colors, int64_t expected, c32bppDIB& host);
  void Fail(const char* reason) { m_FailureReason = reason; }

  std::string m_ErrorDescription;
  std::string m_FailureReason;
  bool m_ResourceExhausted = false;
};

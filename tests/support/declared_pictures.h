// Picture files whose headers declare what a test needs, made here: a GIF,
// a BMP and a JPEG declaring a size over little or no data, a JPEG whose
// scan names a code table it never defines, files made longer by a hole
// (which takes no room on the disk), JPEG files at the bound of the search
// for a frame header, and a photo with names that lead to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

// A small real JPEG (w x h, a colour ramp), written by the program's own
// encoder.
std::vector<uint8_t> SmallJpeg(int w, int h);
// `jpeg` with its frame header declaring w x h (the data stays that of
// the picture it was).
std::vector<uint8_t> JpegDeclaring(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h);
// `jpeg` with its first scan naming Huffman tables 3 for every component,
// which the file does not define: its header reads, its scan cannot.
std::vector<uint8_t> JpegWithUndefinedCodeTable(std::vector<uint8_t> jpeg);
// A GIF whose logical screen and first image are w x h, over one data
// block.
std::vector<uint8_t> GifDeclaring(uint16_t w, uint16_t h);
// A 24-bit BMP with a 40-byte information header declaring w x h and no
// pixels.
std::vector<uint8_t> BmpDeclaring(int32_t w, int32_t h);
// Writes `bytes` to `path` and makes the file `size` bytes long with a
// hole after them.
bool WriteWithHole(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t size);

// `jpeg` with `count` application segments of 64 KiB each put after its
// start: its frame header lies that far in.
std::vector<uint8_t> JpegBehindSegments(const std::vector<uint8_t>& jpeg, int count);

// JPEG files at the bound of the search for a frame header (64 KiB of
// bytes outside segments: stray bytes, fill bytes, markers without a
// length): starts followed by zeros, fill bytes or restart markers, made
// 1 GiB long (the largest file that is read) by a hole: damaged; a 64 x 48
// picture with 64 KiB of stray bytes, or of markers without a length, or a
// few fill bytes and a restart marker, after its first segment: read; the
// same with one byte more (a stray byte, a fill byte), or with 1 MiB of
// fill bytes: damaged.
struct StrayJpeg {
  const char* name;
  std::vector<uint8_t> start;
  uint64_t size;  // made this long by a hole after the start; 0: as it is
  bool damaged;
  // Writes the file to `path`.
  bool Write(const std::string& path) const;
};
std::vector<StrayJpeg> StrayJpegs();
// A source photo (a small JPEG) written as `photo`, with the names
// `symbolic` (a symbolic link) and `hard` (a hard link) leading to it: its
// bytes, empty when any of it could not be made.
std::vector<uint8_t> PhotoWithLinks(const std::string& photo, const std::string& symbolic, const std::string& hard);

}  // namespace testutil

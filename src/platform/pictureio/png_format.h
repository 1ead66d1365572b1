// What the two PNG decoders (the platform decoder on libpng, and the
// program's own PNG reader, which the surface tries after it) read alike,
// and what the header probe reads as they do: the header chunk, what a
// chunk's type is, how many bytes of chunks that are no chunks may come
// before the image data, the size of the first row and what image data can
// fill, and that first row inflated from the start of the image data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace imageio::png {

// A header chunk's picture, as both decoders take it.
struct Header {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t bitDepth = 0;
  uint8_t colorType = 0;
  uint8_t interlace = 0;
};

// True for the bit depth / colour type pairs PNG allows:
// 0: 1, 2, 4, 8, 16; 2, 4, 6: 8, 16; 3: 1, 2, 4, 8.
bool AllowedPair(uint8_t colorType, uint8_t bitDepth);
// Whether a header both decoders take holds these: sides of 1 to 2^31 - 1,
// an allowed depth and colour type, no interlacing or Adam7.
bool Valid(const Header& h);
// Reads the 13 bytes of a header chunk's data at `data`: false (`header`
// untouched) for one both decoders refuse (not Valid, or a compression or
// filter method but the one).
bool ReadHeader(const uint8_t* data, Header& header);
// Reads the header chunk whose length field is at `chunk` (its 25 bytes
// held) as the platform decoder takes it: 13 bytes long, its type IHDR, its
// check sum right, and ReadHeader.
bool ReadHeaderChunk(const uint8_t* chunk, Header& header);

// Samples of a pixel of the colour type (a palette index is one).
int Channels(uint8_t colorType);
// Bytes of the first row both decoders inflate (of the first pass, when
// interlaced) before they take the picture's memory, its filter type byte
// included.
uint64_t FirstRowBytes(const Header& h);
// How many pixels of the header's picture `dataBytes` bytes of image data
// can fill: its rows (a filter type byte and the row's samples each) within
// what deflate expands the data to at most. An interlaced picture's passes
// take a filter type byte a row of each pass besides, so they need more,
// never less, than these rows.
uint64_t PixelsFilled(const Header& h, uint64_t dataBytes);

// Whether the 4 bytes at `type` are a PNG chunk's type: four letters, upper
// or lower case. The platform decoder refuses a chunk of any other as
// damage; the program's reader refuses one before the header, and passes
// over those after it (a chunk of zeros is 12 bytes of no type).
bool IsChunkType(const uint8_t* type);
// How many bytes of such chunks (their lengths, types, data and check sums)
// the program's reader passes over between the header and the first image
// data chunk that holds data, where the format has none: beyond them the
// file is damaged, and a header followed by zeros is told so having read
// about twice that, not the whole file. (After the first image data the
// reader passes over any number, as it always has.)
constexpr uint64_t kStrayChunkBytes = uint64_t{64} << 10;

// What a PNG's image data gives of the picture's first row (of the first
// pass, when interlaced), `rowBytes` bytes with its filter type, as zlib
// inflates the data (a zlib stream in a window of up to 32 KiB) from the
// pieces of it given, in order (what a file's start holds of it).
enum class FirstRowOutcome {
  Whole,    // the row is there; `filter` is its filter type
  Breaks,   // the data is refused before the row is whole
  Ends,     // the stream ends before the row does
  RunsOut,  // the data given ends before either: it decides nothing
};
struct FirstRow {
  FirstRowOutcome outcome = FirstRowOutcome::RunsOut;
  uint8_t filter = 0;
};
FirstRow InflateFirstRow(const std::vector<std::span<const uint8_t>>& data, uint64_t rowBytes);

}  // namespace imageio::png

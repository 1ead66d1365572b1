// Helpers for the PNG reader tests: a small PNG writer that controls every
// header field, filter type and chunk, the pixels such a file must give, and
// switches for the decoding paths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class c32bppDIB;

namespace pngfix {

// A picture as PNG samples: width x height x channels values, top row first,
// each below 2^depth (palette indexes for colour type 3).
struct Picture {
  int width = 0, height = 0;
  uint8_t depth = 8, colorType = 6, interlace = 0;
  std::vector<uint16_t> samples;
  std::vector<uint8_t> plte;  // red, green, blue triples; written when not empty
  std::vector<uint8_t> trns;  // written when not empty
};

int Channels(uint8_t colorType);

// A picture of the given layout filled with a varied pattern; for colour
// type 3, `paletteEntries` entries are used (and a palette of that size made).
Picture Pattern(int width, int height, uint8_t colorType, uint8_t depth, uint8_t interlace, int paletteEntries = 0);
// An 8-bit RGB picture of noise from a linear congruential sequence started
// at `seed`: image data that deflate barely shrinks, so its file is about as
// long as its samples.
Picture Noise(int width, int height, uint32_t seed);

// Filter type used for (pass, row); pass is 1-7, or 8 without interlace.
using FilterChoice = std::function<uint8_t(int pass, int row)>;
FilterChoice Cycle();  // 0, 1, 2, 3, 4, 0, ...

// The filtered scan lines (filter byte + row) of all passes, as the
// decompressed image data.
std::vector<uint8_t> ScanLines(const Picture& p, const FilterChoice& filter);

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw, int level = 6);

uint32_t Crc(const char* type, const std::vector<uint8_t>& data);
// One chunk: length, type, data, CRC (the real one unless `crc` is given).
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data);
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data, uint32_t crc);
std::vector<uint8_t> IHDR(int32_t width, int32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace);
std::vector<uint8_t> Signature();
void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more);

// A complete file: signature, IHDR, PLTE, tRNS, one IDAT per `idatSplit`
// bytes (all in one when 0), IEND.
std::vector<uint8_t> Encode(const Picture& p, const FilterChoice& filter = Cycle(), size_t idatSplit = 0);

// The surface a picture must give, top row first, B, G, R, A premultiplied
// by truncation, 16-bit samples by their high byte (a 16-bit transparent
// colour matching whole samples).
std::vector<uint8_t> Expected(const Picture& p);

// A surface's pixels with the top row first.
std::vector<uint8_t> TopDown(const c32bppDIB& dib);

// Decoding paths of the reader.
enum class Path { Platform, Own, OwnNoZlib };
const char* PathName(Path path);

// Sets the platform decoder and zlib switches for a path; restores them when
// it goes out of scope.
class PathScope {
 public:
  explicit PathScope(Path path);
  ~PathScope();
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  bool gdiplus_, zlib_;
};

}  // namespace pngfix

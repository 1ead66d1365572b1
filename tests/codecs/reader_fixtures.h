// Fixtures shared by the reader tests: reference pictures, PAM files for the
// outside tools, and the comparison of a surface with a reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class c32bppDIB;

namespace readertest {

// A reference picture: top row first, 4 bytes a pixel R, G, B, A (straight).
struct Rgba {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  Rgba() = default;
  Rgba(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0) {}
  uint8_t* at(int x, int y) { return px.data() + (static_cast<size_t>(y) * w + x) * 4; }
  const uint8_t* at(int x, int y) const { return px.data() + (static_cast<size_t>(y) * w + x) * 4; }
  void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    uint8_t* p = at(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
};

// A picture with hues, a grey ramp and (with alpha) transparent, opaque and
// half-transparent pixels, some of whose colours exceed their alpha so that
// the alpha classification reads them as straight alpha.
Rgba TestPicture(int w, int h, bool alpha);

// Writes a PAM file: TUPLTYPE RGB when every pixel is opaque, else RGB_ALPHA.
bool WritePam(const std::string& path, const Rgba& picture);
// Reads a PAM/PPM/PGM file of depth 1 to 4 (grey is expanded, a missing
// alpha reads 255).
bool ReadPnm(const std::string& path, Rgba& out);
// Runs a shell command whose standard output is a netpbm picture and reads it.
// When it fails, `why` (when given) receives the command's exit status and
// what it wrote on its standard error.
bool PnmFromCommand(const std::string& command, Rgba& out, std::string* why = nullptr);
// Runs a shell command with its standard output into `file`: "" when it
// exits with 0 having written something, else its exit status and what it
// wrote on its standard error.
std::string CommandInto(const std::string& command, const std::string& file);

// The surface against a reference: each pixel must equal the reference
// premultiplied by truncation (c x a / 255; alpha 0 gives 0, 0, 0, 0).
// Returns an empty text when they are equal, else the first difference.
// With a tolerance, each byte may differ by that much.
std::string CompareSurface(const c32bppDIB& surface, const Rgba& reference, int tolerance = 0);

// The reference with every alpha set to 255.
Rgba Opaque(Rgba picture);

// ---- GIF data built by hand ---------------------------------------------------

// LZW-codes colour indexes the plain way: literal codes only, with a clear
// code often enough that the code size never grows past minCodeSize + 1.
std::vector<uint8_t> LzwLiterals(const std::vector<uint8_t>& indexes, int minCodeSize, bool endCode = true);
// The data as sub-blocks of at most `blockSize` bytes, with the ending 0.
std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, size_t blockSize = 255);

// A GIF file of one image, every field chosen by the test.
struct Gif {
  std::string signature = "GIF89a";
  int screenW = 0, screenH = 0;  // 0: the image's size
  std::vector<uint8_t> globalTable;  // RGB triples; size a power of two (2..256 entries)
  std::vector<uint8_t> beforeImage;  // extension blocks
  int left = 0, top = 0, w = 1, h = 1;
  bool interlaced = false;
  std::vector<uint8_t> localTable;
  int minCodeSize = 8;
  std::vector<uint8_t> indexes;  // in stored row order
  std::vector<uint8_t> afterImage = {0x3B};

  static uint8_t TableBits(size_t bytes);
  std::vector<uint8_t> Bytes() const;
};

}  // namespace readertest

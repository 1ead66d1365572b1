// Fixtures for the picture decoder and encoder tests: test pictures made
// here, files written by ImageMagick, and ImageMagick's own decoding of a
// file as the outside reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/pictureio/imageio.h"
#include "support/testutil.h"

namespace imgtest {

// Straight R, G, B, A pixels, top row first.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> px;
  uint8_t* at(int x, int y) { return px.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* at(int x, int y) const { return px.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// A picture with many colours; with `alpha`, a range of alpha values that
// includes fully transparent and fully opaque pixels.
Rgba Pattern(int width, int height, bool alpha);
// Writes a PAM file (RGB, or RGB_ALPHA when any pixel is not opaque).
bool WritePam(const std::string& path, const Rgba& picture);

bool HaveImageMagick();
// Runs `convert <input> -dither None <args> <output>`; true on exit status 0.
bool Convert(const std::string& input, const std::string& args, const std::string& output);
// ImageMagick's decoding of `path` (its first image) as straight RGBA.
bool Reference(const std::string& path, Rgba& out);

// Compares a decoded picture with a reference. Colours of pixels that are
// transparent in the reference are not compared. A premultiplied picture is
// compared with the reference premultiplied by truncation. Returns an empty
// text on a match within `tolerance`, else a description of the first
// difference.
std::string Compare(const imageio::Picture& picture, const Rgba& reference, int tolerance);

// The same picture as B, G, R, A bytes premultiplied by truncation, top row
// first (what a surface holds, read from the top).
std::vector<uint8_t> PremultipliedBgra(const Rgba& picture);

// Kinds of composed pictures: the alpha a BMP read back keeps or changes.
enum class PictureKind { Premultiplied, ColourAboveAlpha, AllClear, Opaque, OpaqueWithoutAlphaFlag };
const char* KindName(PictureKind kind);
// A picture of random pixels of the kind, 4 bytes a pixel as a surface
// holds them (premultiplied, except where the kind says not), with the
// alpha flag unless the kind says not.
void RandomPicture(c32bppDIB& p, int w, int h, PictureKind kind, unsigned seed);

// What a format's own save operation writes, as every format was written
// before they were one table (the reference the table's files are held
// to): PNG, JPEG (quality 85) and TGA by `picture`'s own operations, into
// `path`; GIF and TIFF by a picture object decoded from `bmp`, a BMP of the
// picture, into `path`; any other format the BMP `picture` saves to memory.
// Empty, and the test failed, when an operation fails.
std::vector<uint8_t> WrittenByItsOwnOperation(c32bppDIB& picture, const std::vector<uint8_t>& bmp,
                                              const std::string& format, const std::string& path);

// A TGA's bytes with the date and time its extension area says it was
// written (six 16-bit fields from the area's byte 367) set to zero, so two
// writes of one picture compare whatever second each was made in; any other
// bytes, a TGA without footer or extension area included, as they are.
std::vector<uint8_t> WithoutTgaTimeStamp(std::vector<uint8_t> bytes);

// An opaque surface of w x h whose left half (x < w / 2) is pure red and
// right half pure blue: an edge whose place any scaling must keep.
bool RedBlueHalves(c32bppDIB& s, int32_t width, int32_t height);

// Peak signal-to-noise ratio of the colour channels of two pictures of the
// same size (dB; large when equal).
double Psnr(const Rgba& a, const Rgba& b);

}  // namespace imgtest

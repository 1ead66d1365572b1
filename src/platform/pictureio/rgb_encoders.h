// Encoders of opaque 8-bit RGB pictures into GIF (giflib, with the colours
// reduced to a palette first) and TIFF (libtiff) file bytes. PNG and JPEG
// encoding lives with the other platform codecs (imageio.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rgbenc {

// An opaque picture: rows top-down, 3 bytes a pixel (R, G, B), rows packed.
struct RgbPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

// A picture of at most 256 colours keeps them exactly; more colours are
// reduced to a palette of at most 256 entries made for the picture
// (ReduceToPalette in palette.h).
bool EncodeGIF(const RgbPicture& pic, std::vector<uint8_t>& out, std::string* error = nullptr);

// TIFF compression codes as the platform encoder parameter gives them.
constexpr int32_t kTiffCompressionLZW = 2;
constexpr int32_t kTiffCompressionRLE = 5;
constexpr int32_t kTiffCompressionNone = 6;
// 8-bit samples x 3 (RGB), one strip per 8 KiB or so. compression 2 gives
// LZW, 5 PackBits, every other value none. colorDepth 32 adds an opaque
// alpha sample; every other value gives 24 bits.
bool EncodeTIFF(const RgbPicture& pic, int32_t compression, int32_t colorDepth, std::vector<uint8_t>& out,
                std::string* error = nullptr);

}  // namespace rgbenc

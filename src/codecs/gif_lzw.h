// The variable-length LZW decoding of GIF image data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

// Decodes the concatenated data sub-blocks of one GIF image into `pixels`
// colour indexes (`out` receives exactly that many bytes). `minCodeSize` is
// the image's LZW minimum code size (2 to 8, as the format allows). A missing end code is accepted
// once every pixel is decoded, and codes after the last pixel are ignored.
// False for an invalid code size, a code that is not yet defined, or data
// that ends before every pixel is decoded. Memory grows with the decoded
// output only, never with the declared size alone.
bool GifLzwDecode(const uint8_t* data, size_t size, int minCodeSize, uint64_t pixels, std::vector<uint8_t>& out);

}  // namespace codecs

// The 54 header bytes of the BMP files the program writes itself.
#pragma once

#include <cstdint>
#include <vector>

namespace bmpwrite {

constexpr uint32_t kHeadersSize = 54;

// Writes the file header and the 40-byte information header (pixels at 54,
// rows bottom-up for a positive height, no compression, resolutions 0) into
// out[0..53]; out must hold at least 54 bytes.
void PutHeaders(uint8_t* out, int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t imageSize);

}  // namespace bmpwrite

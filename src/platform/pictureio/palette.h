// Reduction of an opaque RGB picture to at most 256 colours for palette file
// formats. A picture of at most 256 colours keeps them exactly; one of more
// colours gets a palette made for it: a median cut over a histogram weighted
// by pixel counts, each box split where the two halves' squared error is
// least, then refined by moving every entry to the mean of the pixels it was
// given. Every pixel takes its nearest entry (plain RGB distance).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rgbenc {

// `rgb` holds count pixels of 3 bytes (R, G, B). On return `palette` holds
// 1 to 256 entries of 3 bytes (R, G, B) and `indices` one entry number per
// pixel. False only when memory runs out.
bool ReduceToPalette(const uint8_t* rgb, size_t count, std::vector<uint8_t>& palette, std::vector<uint8_t>& indices);

// The colours of the picture in order of first appearance, with the entry
// number of every pixel, when it has at most 256 colours; false otherwise.
bool ExactPalette(const uint8_t* rgb, size_t count, std::vector<uint8_t>& palette, std::vector<uint8_t>& indices);

}  // namespace rgbenc

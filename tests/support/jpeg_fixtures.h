// JPEG files made by the tests: a small picture, one whose frame header
// declares another size than its body holds, and one whose scan names a
// Huffman table the file does not define; and a place the decoders write a
// whole picture to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pictureio/imageio.h"

namespace jpegfix {

// A JPEG of w x h pixels of a colour ramp: baseline (4:2:0), or progressive
// with its colours not subsampled (its decoder then keeps every coefficient
// of the picture, 6 bytes a pixel, beside the picture).
std::vector<uint8_t> Encoded(int w, int h, bool progressive = false);
// The position of the first marker 0xFF `code` after the start; 0 when none.
size_t Marker(const std::vector<uint8_t>& jpeg, uint8_t code);
// A JPEG of 16 x 16 pixels whose frame header declares w x h: a body cut
// short, which the decoders fill.
std::vector<uint8_t> Declaring(uint16_t w, uint16_t h, bool progressive = false);
// A JPEG of 64 x 48 pixels whose scan codes every component with Huffman
// tables 3, which the file does not define: a damaged file.
std::vector<uint8_t> WithAnUndefinedHuffmanTable();

// A decoded picture held whole, rows from the top, 4 bytes a pixel.
struct WholeRows : imageio::RowTarget {
  std::vector<uint8_t> px;
  int32_t w = 0;
  bool Allocate(int32_t width, int32_t height) override {
    w = width;
    px.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return true;
  }
  uint8_t* Row(int32_t y) override { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4; }
};

}  // namespace jpegfix

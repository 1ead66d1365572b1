// Colour texts of the settings: the hexadecimal digits of 0x00BBGGRR, read
// back from their last six characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct ColorBytes {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// Takes the last six characters of `text` (the caller's text is cut to them),
// pads them on the left with "0" to six, and reads red from the last pair,
// green from the middle one and blue from the first, in either letter case.
// A pair that is not hexadecimal leaves its byte at 0; "" gives black.
ColorBytes ColorTextToBytes(std::string& text);
// The colour as red + green * 256 + blue * 65536.
uint32_t ColorTextToRGB(std::string_view text);

}  // namespace engine

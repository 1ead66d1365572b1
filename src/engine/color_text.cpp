#include "engine/color_text.h"

namespace engine {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint8_t HexPair(char high, char low) {
  const int h = HexDigit(high);
  const int l = HexDigit(low);
  if (h < 0 || l < 0) return 0;
  return static_cast<uint8_t>(h * 16 + l);
}

}  // namespace

ColorBytes ColorTextToBytes(std::string& text) {
  if (text.size() > 6) text.erase(0, text.size() - 6);
  const std::string padded = std::string(6 - text.size(), '0') + text;
  ColorBytes c;
  c.blue = HexPair(padded[0], padded[1]);
  c.green = HexPair(padded[2], padded[3]);
  c.red = HexPair(padded[4], padded[5]);
  return c;
}

uint32_t ColorTextToRGB(std::string_view text) {
  std::string copy(text);
  const ColorBytes c = ColorTextToBytes(copy);
  return uint32_t{c.red} | (uint32_t{c.green} << 8) | (uint32_t{c.blue} << 16);
}

}  // namespace engine

// Decoding a hand-written text file: any bytes give valid UTF-8 with "\n"
// line ends.
#include <cstdlib>
#include <string>

#include "app/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = app::DecodeTextFile(data, size);
  if (!app::IsUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size())) std::abort();
  if (text.find('\r') != std::string::npos) std::abort();
  // Decoding is stable: UTF-8 without a mark decodes to itself.
  if (text.compare(0, 3, "\xEF\xBB\xBF") != 0 && text.compare(0, 2, "\xFF\xFE") != 0 &&
      text.compare(0, 2, "\xFE\xFF") != 0 && text.compare(0, 4, "\x84\x31\x95\x33") != 0 &&
      app::DecodeTextFile(reinterpret_cast<const uint8_t*>(text.data()), text.size()) != text) {
    std::abort();
  }
  return 0;
}

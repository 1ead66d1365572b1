// Writes the small picture that the tests compile in as program resource
// CUSTOM/901: 6 x 4 pixels, a transparent left column, run-length TGA.
//   make-sample-resource OUTPUT.tga
#include <cstdio>
#include <vector>

#include "codecs/cTGAparser.h"
#include "image/c32bppDIB.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-resource OUTPUT.tga\n");
    return 2;
  }
  c32bppDIB picture;
  if (!picture.InitializeDIB(6, 4)) return 1;
  for (int y = 0; y < 4; ++y) {
    uint8_t* row = picture.RowTop(y);
    for (int x = 1; x < 6; ++x) {
      uint8_t* p = row + 4 * x;
      p[0] = static_cast<uint8_t>(x * 40);
      p[1] = static_cast<uint8_t>(y * 60);
      p[2] = 200;
      p[3] = 255;
    }
  }
  picture.SetAlpha(true);
  std::vector<uint8_t> bytes;
  cTGAparser writer;
  if (!writer.SaveAsTGA(argv[1], bytes, &picture, false, true, false)) {
    std::fprintf(stderr, "make-sample-resource: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

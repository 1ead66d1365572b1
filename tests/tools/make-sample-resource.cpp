// Writes the small picture that the tests compile in as program resource
// CUSTOM/901: 6 x 4 pixels, a transparent left column, run-length TGA.
//   make-sample-resource OUTPUT.tga
// Exit status: 0 written (or --help answered), 1 not written, 2 wrong usage.
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/cTGAparser.h"
#include "image/c32bppDIB.h"
#include "tool_args.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: make-sample-resource OUTPUT.tga\n";
  if (toolargs::WantsHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An output name starting with '-' is an option this tool does not have.
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (const std::string why = toolargs::WriteProblem(argv[1]); !why.empty()) {
    std::fprintf(stderr, "make-sample-resource: %s: cannot be written: %s\n", argv[1], why.c_str());
    return 1;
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
    std::fprintf(stderr, "make-sample-resource: %s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}

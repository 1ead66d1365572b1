// The size a picture file declares at its start: found as the readers walk
// each format (past a GIF's extension blocks, a JPEG's fill bytes, stuffed
// zeros, markers without a length and segments, to the size the JPEG
// decoder reads), asked for further in when the header lies beyond the
// bytes given, and not given for a header the readers would refuse as
// damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pictureio/imageio_probe.h"
#include "support/declared_pictures.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// `bytes` with the byte at `at` set to `value`.
Bytes With(Bytes bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

TEST(HeaderProbe, FindsTheDeclaredSizeAsTheReadersWalkEachFormat) {
  const Bytes jpeg = testutil::JpegDeclaring(testutil::SmallJpeg(64, 48), 5000, 3000);
  ASSERT_FALSE(jpeg.empty());
  const Bytes afterStart(jpeg.begin() + 2, jpeg.end());
  const Bytes soi = {0xFF, 0xD8};
  const Bytes gif = testutil::GifDeclaring(700, 500);
  const Bytes gifScreen(gif.begin(), gif.begin() + 19), gifImage(gif.begin() + 19, gif.end());
  Bytes bmpCore = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0};
  testutil::PutLe16(bmpCore, 40000);
  testutil::PutLe16(bmpCore, 30000);
  testutil::PutLe16(bmpCore, 1);
  testutil::PutLe16(bmpCore, 8);
  const Bytes bmp = testutil::BmpDeclaring(3000, -2000);
  const Bytes png = testutil::PngDeclaring(20000, 10000);
  Bytes pngDepth3 = testutil::kPngSignature, header;
  testutil::PutBe32(header, 20000);
  testutil::PutBe32(header, 10000);
  header.insert(header.end(), {3, 0, 0, 0, 0});
  testutil::PutPngChunk(pngDepth3, "IHDR", header);
  // Where the frame header ends.
  size_t frameEnd = 0;
  for (size_t at = 2; at + 4 <= jpeg.size() && frameEnd == 0; at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3])) {
    if (jpeg[at + 1] == 0xC0) frameEnd = at + 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  ASSERT_GT(frameEnd, 0u);
  struct Case {
    const char* name;
    Bytes bytes;
    int64_t width, height;  // 0 x 0: none
    bool needsMore;
  } const cases[] = {
      {"PNG", png, 20000, 10000, false},
      {"PNG cut in its header", Bytes(png.begin(), png.begin() + 20), 0, 0, true},
      {"PNG whose header fails its check sum", With(png, 20, 0x55), 0, 0, false},
      {"PNG of a depth its colour type does not have", pngDepth3, 0, 0, false},
      {"GIF", gif, 700, 500, false},
      {"GIF with extension blocks before its image",
       Join({gifScreen, {0x21, 0xF9, 0x04, 0x01, 0, 0, 0, 0}, {0x21, 0xFE, 3, 'a', 'b', 'c', 0},
             {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0}, gifImage}),
       700, 500, false},
      {"GIF cut in a comment", Join({gifScreen, {0x21, 0xFE, 200, 'a'}}), 0, 0, true},
      {"GIF without a colour table", With(gif, 10, 0), 0, 0, false},
      {"BMP, information header, rows from the top", bmp, 3000, 2000, false},
      {"BMP, core header", bmpCore, 40000, 30000, false},
      {"BMP of 3 bits a pixel", With(bmp, 28, 3), 0, 0, false},
      {"BMP whose colour masks follow beyond the bytes", With(With(bmp, 30, 3), 28, 32), 0, 0, true},
      {"JPEG", jpeg, 5000, 3000, false},
      {"JPEG with fill bytes, a stuffed zero, a restart and a lone marker before its frame",
       Join({soi, {0xFF, 0x00, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xD3, 0xFF, 0x01}, afterStart}), 5000, 3000, false},
      {"JPEG cut after its frame header, before its scan",
       Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(frameEnd)), 5000, 3000, true},
      {"JPEG cut in a segment", Join({soi, {0xFF, 0xE1, 0x10, 0x00, 1, 2, 3}}), 0, 0, true},
      {"JPEG whose scan comes before a frame", Join({soi, {0xFF, 0xDA, 0x00, 0x02}, afterStart}), 0, 0, false},
      {"JPEG with a lossless frame", Join({soi, {0xFF, 0xC3, 0x00, 0x0B, 8, 0x10, 0, 0x10, 0, 1, 1, 0x11, 0}, afterStart}),
       0, 0, false},
      {"JPEG with a second start", Join({soi, soi, afterStart}), 0, 0, false},
      {"no picture", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const imageio::HeaderProbe probe = imageio::ProbeHeader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(probe.declared.width, c.width);
    EXPECT_EQ(probe.declared.height, c.height);
    if (c.needsMore) {
      EXPECT_GT(probe.need, c.bytes.size());
    } else {
      EXPECT_EQ(probe.need, 0u);
    }
    // Where the probe has a JPEG's header whole, the decoder reads the same
    // size from it.
    int32_t w = 0, h = 0;
    if (imageio::Sniff(c.bytes.data(), c.bytes.size()) == imageio::Format::Jpeg && !c.needsMore) {
      EXPECT_EQ(imageio::JpegHeaderSize(c.bytes.data(), c.bytes.size(), w, h), c.width > 0);
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    }
  }
}

}  // namespace

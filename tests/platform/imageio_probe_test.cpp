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
  const Bytes pngHeader(png.begin(), png.begin() + 33);
  // Where the frame header starts and ends.
  size_t sof = 0, frameEnd = 0;
  for (size_t at = 2; at + 4 <= jpeg.size() && frameEnd == 0; at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3])) {
    if (jpeg[at + 1] == 0xC0) sof = at, frameEnd = at + 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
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
      // Chunks that are no chunks after the header: more is needed to see
      // whether they pass what the PNG reader passes over, until they do.
      {"PNG whose header is followed by zeros", Join({pngHeader, Bytes(120, 0)}), 20000, 10000, true},
      {"PNG whose header is followed by more zeros than the PNG reader passes over",
       Join({pngHeader, Bytes((64 << 10) + 12, 0)}), 20000, 10000, false},
      {"GIF", gif, 700, 500, false},
      {"GIF with extension blocks before its image",
       Join({gifScreen, {0x21, 0xF9, 0x04, 0x01, 0, 0, 0, 0}, {0x21, 0xFE, 3, 'a', 'b', 'c', 0},
             {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0}, gifImage}),
       700, 500, false},
      {"GIF cut in a comment", Join({gifScreen, {0x21, 0xFE, 200, 'a'}}), 0, 0, true},
      {"GIF without a colour table", Join({With(Bytes(gif.begin(), gif.begin() + 13), 10, 0), gifImage}), 0, 0, false},
      {"BMP, information header, rows from the top", bmp, 3000, 2000, false},
      {"BMP, core header", bmpCore, 40000, 30000, false},
      {"BMP of 3 bits a pixel", With(bmp, 28, 3), 0, 0, false},
      {"BMP whose colour masks follow beyond the bytes", With(With(bmp, 30, 3), 28, 32), 0, 0, true},
      // A header longer than the bytes given: its fixed fields (sides,
      // depth, compression) are judged first.
      {"BMP whose header runs on beyond the bytes", With(bmp, 16, 1), 0, 0, true},
      {"BMP whose header runs on beyond the bytes, of no width", With(With(With(bmp, 16, 1), 18, 0), 19, 0), 0, 0,
       false},
      {"BMP whose header runs on beyond the bytes, of 3 bits a pixel", With(With(bmp, 16, 1), 28, 3), 0, 0, false},
      {"JPEG", jpeg, 5000, 3000, false},
      {"JPEG with fill bytes, a stuffed zero, a restart and a lone marker before its frame",
       Join({soi, {0xFF, 0x00, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xD3, 0xFF, 0x01}, afterStart}), 5000, 3000, false},
      {"JPEG with TEM before its frame", Join({soi, {0xFF, 0x01}, afterStart}), 5000, 3000, false},
      {"JPEG with RST0 before its frame", Join({soi, {0xFF, 0xD0}, afterStart}), 5000, 3000, false},
      {"JPEG with RST1 before its frame", Join({soi, {0xFF, 0xD1}, afterStart}), 5000, 3000, false},
      {"JPEG with RST2 before its frame", Join({soi, {0xFF, 0xD2}, afterStart}), 5000, 3000, false},
      {"JPEG with RST3 before its frame", Join({soi, {0xFF, 0xD3}, afterStart}), 5000, 3000, false},
      {"JPEG with RST4 before its frame", Join({soi, {0xFF, 0xD4}, afterStart}), 5000, 3000, false},
      {"JPEG with RST5 before its frame", Join({soi, {0xFF, 0xD5}, afterStart}), 5000, 3000, false},
      {"JPEG with RST6 before its frame", Join({soi, {0xFF, 0xD6}, afterStart}), 5000, 3000, false},
      {"JPEG with RST7 before its frame", Join({soi, {0xFF, 0xD7}, afterStart}), 5000, 3000, false},
      {"JPEG with an extended frame", With(jpeg, sof + 1, 0xC1), 5000, 3000, false},
      {"JPEG with a progressive frame", With(jpeg, sof + 1, 0xC2), 5000, 3000, false},
      {"JPEG with an arithmetic-coded frame", With(jpeg, sof + 1, 0xC9), 5000, 3000, false},
      {"JPEG with a progressive arithmetic-coded frame", With(jpeg, sof + 1, 0xCA), 5000, 3000, false},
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
    EXPECT_FALSE(probe.damaged);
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

namespace {

// The search for a JPEG's frame header goes through its segments and at
// most 64 KiB of bytes outside them (stray bytes, fill bytes, stuffed zeros,
// markers without a length): within that the decoder reads the same size;
// past it before a frame header the file is damaged, and after a frame
// header the size stands (the decoders judge the rest).
TEST(HeaderProbe, TheSearchForAJpegFrameHeaderIsBoundedByItsSegmentsAndAFewStrayBytes) {
  constexpr size_t kAllowance = size_t{64} << 10;
  const Bytes jpeg = testutil::JpegDeclaring(testutil::SmallJpeg(64, 48), 5000, 3000);
  ASSERT_FALSE(jpeg.empty());
  const Bytes soi = {0xFF, 0xD8}, afterStart(jpeg.begin() + 2, jpeg.end());
  const Bytes app0 = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  size_t scan = 0;
  for (size_t at = 2; at + 1 < jpeg.size() && scan == 0; ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) scan = at;
  }
  ASSERT_GT(scan, 0u);
  const Bytes beforeScan(jpeg.begin() + 2, jpeg.begin() + static_cast<std::ptrdiff_t>(scan));
  const Bytes fromScan(jpeg.begin() + static_cast<std::ptrdiff_t>(scan), jpeg.end());
  Bytes restarts;
  for (size_t i = 0; i < kAllowance / 2; ++i) {
    restarts.insert(restarts.end(), {0xFF, static_cast<uint8_t>(0xD0 + i % 8)});
  }
  Bytes stuffed;
  for (size_t i = 0; i < kAllowance / 4; ++i) stuffed.insert(stuffed.end(), {0x12, 0xFF, 0xFF, 0x00});
  Bytes tems;
  for (size_t i = 0; i < kAllowance / 2; ++i) tems.insert(tems.end(), {0xFF, 0x01});
  struct Case {
    const char* name;
    Bytes bytes;
    int64_t width, height;  // 0 x 0: none
    bool damaged;
  } const cases[] = {
      {"2 stray bytes before the tables", Join({soi, app0, {0x00, 0x00}, afterStart}), 5000, 3000, false},
      {"600 stray bytes after the application segment", Join({soi, app0, Bytes(600, 0x20), afterStart}), 5000, 3000,
       false},
      {"64 KiB of zeros", Join({soi, app0, Bytes(kAllowance, 0), afterStart}), 5000, 3000, false},
      {"64 KiB of fill bytes", Join({soi, Bytes(kAllowance, 0xFF), afterStart}), 5000, 3000, false},
      {"64 KiB of restart markers", Join({soi, restarts, afterStart}), 5000, 3000, false},
      {"64 KiB of stuffed zeros and stray bytes", Join({soi, app0, stuffed, afterStart}), 5000, 3000, false},
      {"64 KiB and one of zeros", Join({soi, app0, Bytes(kAllowance + 1, 0), afterStart}), 0, 0, true},
      {"64 KiB and one of fill bytes", Join({soi, Bytes(kAllowance + 1, 0xFF), afterStart}), 0, 0, true},
      {"64 KiB of TEM markers", Join({soi, tems, afterStart}), 5000, 3000, false},
      {"64 KiB of TEM markers and a fill byte", Join({soi, tems, {0xFF}, afterStart}), 0, 0, true},
      {"64 KiB of restart markers and a stray byte", Join({soi, restarts, {0x20}, afterStart}), 0, 0, true},
      {"1 MiB of fill bytes", Join({soi, Bytes(size_t{1} << 20, 0xFF), afterStart}), 0, 0, true},
      {"64 KiB of stuffed zeros and stray bytes and one more", Join({soi, app0, stuffed, {0x20}, afterStart}), 0,
       0, true},
      {"half of it after one segment and half after another",
       Join({soi, app0, Bytes(kAllowance / 2, 0), app0, Bytes(kAllowance / 2 + 1, 0), afterStart}), 0, 0, true},
      {"a start followed by zeros", Join({soi, {0xFF}, Bytes(kAllowance, 0)}), 0, 0, true},
      {"past the allowance after the frame header", Join({soi, beforeScan, Bytes(kAllowance + 1, 0), fromScan}),
       5000, 3000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const imageio::HeaderProbe probe = imageio::ProbeHeader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(probe.declared.width, c.width);
    EXPECT_EQ(probe.declared.height, c.height);
    EXPECT_EQ(probe.damaged, c.damaged);
    EXPECT_EQ(probe.need, 0u);
    // Within the allowance, the decoder reads the size the probe found.
    if (!c.damaged) {
      int32_t w = 0, h = 0;
      EXPECT_TRUE(imageio::JpegHeaderSize(c.bytes.data(), c.bytes.size(), w, h));
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    }
  }
  // Damaged as soon as the bytes given show it, whatever follows.
  const Bytes zeros = Join({soi, {0xFF}, Bytes(kAllowance, 0)});
  EXPECT_TRUE(imageio::ProbeHeader(zeros.data(), zeros.size()).damaged);
  EXPECT_FALSE(imageio::ProbeHeader(zeros.data(), zeros.size() - 1).damaged);
  EXPECT_GT(imageio::ProbeHeader(zeros.data(), zeros.size() - 1).need, zeros.size() - 1);
}

}  // namespace

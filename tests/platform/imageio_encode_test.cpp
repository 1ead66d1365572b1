// PNG and JPEG encoding from premultiplied pixels, read back by ImageMagick,
// and JPEG files written in bands, read by djpeg and python3-pil and
// written again by cjpeg (libjpeg-turbo-progs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/draw/row_bands.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_internal.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_fixtures.h"
#include "support/testutil.h"
#include "support/watchdog.h"

namespace {

TEST(PngEncoder, UnpremultipliesByTruncation) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  struct Value {
    uint8_t in[4];    // premultiplied B, G, R, A
    uint8_t want[4];  // straight R, G, B, A as read back
  };
  const Value values[] = {
      {{0, 0, 100, 200}, {127, 0, 0, 200}},       // 100 x 255 / 200 = 127.5
      {{1, 1, 1, 2}, {127, 127, 127, 2}},
      {{50, 0, 0, 51}, {0, 0, 250, 51}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{10, 20, 30, 255}, {30, 20, 10, 255}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{3, 0, 0, 1}, {0, 0, 255, 1}},             // colour above alpha: clamped
      {{0, 0, 0, 128}, {0, 0, 0, 128}},
  };
  const int n = static_cast<int>(std::size(values));
  std::vector<uint8_t> pixels;
  for (const Value& v : values) pixels.insert(pixels.end(), v.in, v.in + 4);
  std::vector<uint8_t> png;
  ASSERT_TRUE(imageio::EncodePng(gdi::PixelView{pixels.data(), n, 1, n * 4}, png));
  EXPECT_EQ(png[25], 6) << "colour type RGBA";
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteFile(dir.File("v.png"), png));
  imgtest::Rgba ref;
  ASSERT_TRUE(imgtest::Reference(dir.File("v.png"), ref));
  ASSERT_EQ(ref.width, n);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(ref.at(i, 0)[c], values[i].want[c]) << "value " << i << " channel " << c;
  }
}

TEST(PngEncoder, OpaquePicturesAreWrittenAsRgbAndRowsFollowTheView) {
  // Bottom-up memory (as a surface holds) seen top row first through a
  // negative stride gives the same file as the same rows stored top-down.
  const imgtest::Rgba picture = imgtest::Pattern(7, 5, false);
  const std::vector<uint8_t> topDown = imgtest::PremultipliedBgra(picture);
  std::vector<uint8_t> bottomUp(topDown.size());
  for (int y = 0; y < 5; ++y) std::memcpy(&bottomUp[(4 - y) * 28], &topDown[y * 28], 28);
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(imageio::EncodePng({topDown.data(), 7, 5, 28}, a));
  ASSERT_TRUE(imageio::EncodePng({bottomUp.data() + 4 * 28, 7, 5, -28}, b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[25], 2) << "colour type RGB";
  imageio::Picture back;
  ASSERT_TRUE(imageio::DecodePng(a.data(), a.size(), back));
  EXPECT_FALSE(back.hasAlpha);
  EXPECT_EQ(imgtest::Compare(back, picture, 0), "");
  // Rows longer than the picture (padding) are fine too.
  std::vector<uint8_t> padded(5 * 40, 0xEE);
  for (int y = 0; y < 5; ++y) std::memcpy(&padded[y * 40], &topDown[y * 28], 28);
  std::vector<uint8_t> c;
  ASSERT_TRUE(imageio::EncodePng({padded.data(), 7, 5, 40}, c));
  EXPECT_EQ(c, a);
}

TEST(Encoders, RefuseViewsThatDescribeNoPicture) {
  std::vector<uint8_t> px(64, 0), out = {1};
  const gdi::PixelView bad[] = {
      {nullptr, 2, 2, 8}, {px.data(), 0, 2, 8}, {px.data(), 2, 0, 8}, {px.data(), -2, 2, 8},
      {px.data(), 4, 2, 8},   // rows shorter than the width
      {px.data(), 4, 2, -8},
  };
  for (const gdi::PixelView& v : bad) {
    EXPECT_FALSE(imageio::EncodePng(v, out));
    EXPECT_TRUE(out.empty());
    out = {1};
    EXPECT_FALSE(imageio::EncodeJpeg(v, 80, out));
    EXPECT_TRUE(out.empty());
  }
  std::vector<uint8_t> wide(static_cast<size_t>(65501) * 4, 0);
  EXPECT_FALSE(imageio::EncodeJpeg({wide.data(), 65501, 1, 65501 * 4}, 80, out)) << "beyond the JPEG format";
}

void ForgetEncodedFiles();

// The JPEG encoder's tests share the files of a table of cases (Encoded),
// encoded once and let go after the suite: the widest are tens of megabytes,
// which would stay with the process and the children it forks.
class JpegEncoder : public testing::Test {
 protected:
  static void TearDownTestSuite() { ForgetEncodedFiles(); }
};

TEST_F(JpegEncoder, QualityOutsideOneToHundredIsClampedAndTheFileIsComplete) {
  const std::vector<uint8_t> px = imgtest::PremultipliedBgra(imgtest::Pattern(24, 16, false));
  const gdi::PixelView view{px.data(), 24, 16, 24 * 4};
  auto encode = [&](int q) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(imageio::EncodeJpeg(view, q, out));
    return out;
  };
  EXPECT_EQ(encode(0), encode(1));
  EXPECT_EQ(encode(-7), encode(1));
  EXPECT_EQ(encode(1000), encode(100));
  const std::vector<uint8_t> j = encode(75);
  ASSERT_GT(j.size(), 4u);
  EXPECT_EQ(j[0], 0xFF);
  EXPECT_EQ(j[1], 0xD8);
  EXPECT_EQ(j[j.size() - 2], 0xFF);
  EXPECT_EQ(j[j.size() - 1], 0xD9);
  imageio::Picture back;
  ASSERT_TRUE(imageio::DecodeJpeg(j.data(), j.size(), back));
  EXPECT_EQ(back.width, 24);
  EXPECT_EQ(back.height, 16);
  const std::vector<uint8_t> big = imgtest::PremultipliedBgra(imgtest::Pattern(700, 500, false));
  std::vector<uint8_t> out;
  ASSERT_TRUE(imageio::EncodeJpeg({big.data(), 700, 500, 2800}, 100, out));
  ASSERT_TRUE(imageio::DecodeJpeg(out.data(), out.size(), back));
  EXPECT_EQ(back.width, 700);
  // A JPEG cut in half still shows its whole size, the rows it holds as
  // they were.
  const std::vector<uint8_t> half(out.begin(), out.begin() + static_cast<ptrdiff_t>(out.size() / 2));
  imageio::Picture cut;
  ASSERT_TRUE(imageio::DecodeJpeg(half.data(), half.size(), cut));
  ASSERT_EQ(cut.width, 700);
  ASSERT_EQ(cut.height, 500);
  EXPECT_TRUE(std::equal(cut.bgra.begin(), cut.bgra.begin() + 700 * 4 * 100, back.bgra.begin()));
  EXPECT_FALSE(std::equal(cut.bgra.end() - 700 * 4, cut.bgra.end(), back.bgra.end() - 700 * 4));
}

// Pixels whose colour changes sharply from row to row and pixel to pixel
// (so that the decoder's smoothing of the colour across rows of blocks
// shows), with alpha bytes that are not the picture's.
std::vector<uint8_t> RoundTripPicture(int width, int height) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
  uint32_t seed = static_cast<uint32_t>(width * 7919 + height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(y * 37 + (x & 8) * 9);
      p[1] = static_cast<uint8_t>((seed >> 16) & 0xFF);
      p[2] = static_cast<uint8_t>((y & 1) != 0 ? 240 - x : x * 3);
      p[3] = static_cast<uint8_t>(seed >> 24);
    }
  }
  return px;
}

// The round trip in bands gives the pixels of the whole file decoded
// (EncodeJpeg, then DecodeJpegScaled at full size), byte for byte, however
// the picture is cut: heights on and off the rows of blocks, widths odd and
// of one pixel, bands of one row of blocks, more threads than bands, rows
// stored bottom-up, several qualities.
TEST(JpegRoundTrip, BandsGiveThePixelsOfTheWholeFile) {
  struct Case {
    const char* name;
    int width, height, quality;
    size_t bands;
    int32_t minBandRows;
    unsigned threads;
    bool bottomUp;
  };
  const Case cases[] = {
      {"whole, one band", 40, 30, 100, 1, 16, 1, false},
      {"bands of one row of blocks", 33, 97, 100, 16, 16, 4, false},
      {"height on the blocks", 64, 160, 85, 5, 16, 3, false},
      {"one pixel wide", 1, 203, 100, 6, 16, 8, false},
      {"more threads than bands", 301, 120, 75, 3, 32, 8, true},
      {"uneven last band", 257, 250, 100, 4, 16, 2, true},
      {"the defaults", 600, 700, 100, 0, 256, 0, false},
      // One band a thread, as many as the threads: the pixels are the same
      // however many processors there are.
      {"the defaults on 1 thread", 64, 4100, 90, 0, 256, 1, false},
      {"the defaults on 2 threads", 64, 4100, 90, 0, 256, 2, true},
      {"the defaults on 3 threads", 64, 4100, 90, 0, 256, 3, false},
      {"the defaults on 8 threads", 64, 4100, 90, 0, 256, 8, false},
      {"the defaults on 16 threads", 64, 4100, 90, 0, 256, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> original = RoundTripPicture(c.width, c.height);
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(c.width) * 4;
    // The expected pixels: the whole file decoded.
    std::vector<uint8_t> file;
    ASSERT_TRUE(imageio::EncodeJpeg({original.data(), c.width, c.height, rowBytes}, c.quality, file));
    jpegfix::WholeRows whole;
    ASSERT_TRUE(imageio::DecodeJpegScaled(file.data(), file.size(), 1, whole));

    // The same rows in the order the case stores them.
    std::vector<uint8_t> pixels(original.size());
    for (int y = 0; y < c.height; ++y) {
      const int at = c.bottomUp ? c.height - 1 - y : y;
      std::memcpy(&pixels[static_cast<size_t>(at) * rowBytes], &original[static_cast<size_t>(y) * rowBytes],
                  static_cast<size_t>(rowBytes));
    }
    uint8_t* top = pixels.data() + (c.bottomUp ? static_cast<ptrdiff_t>(c.height - 1) * rowBytes : 0);
    bool ok = false;
    testutil::WithinTime(20, "the round trip", [&] {
      ok = imageio::detail::JpegRoundTrip(top, c.width, c.height, c.bottomUp ? -rowBytes : rowBytes, c.quality,
                                          {c.bands, c.minBandRows, {c.threads}});
    });
    ASSERT_TRUE(ok);
    int differ = 0;
    for (int y = 0; y < c.height; ++y) {
      differ += std::memcmp(top + (c.bottomUp ? -rowBytes : rowBytes) * y,
                            &whole.px[static_cast<size_t>(y) * rowBytes], static_cast<size_t>(rowBytes)) != 0;
    }
    EXPECT_EQ(differ, 0) << "rows that differ";
  }
  std::vector<uint8_t> none;
  EXPECT_FALSE(imageio::JpegRoundTrip(nullptr, 4, 4, 16, 90));
  EXPECT_FALSE(imageio::JpegRoundTrip(none.data(), 0, 4, 16, 90));
}


// Prints what python3-pil and djpeg decode from each JPEG file named on the
// command line, a line each: the size and an MD5 of the RGB samples, and
// djpeg's exit status and warnings.
constexpr char kDecodeScript[] =
    "import sys, hashlib, subprocess\n"
    "from PIL import Image\n"
    "for path in sys.argv[1:]:\n"
    "    im = Image.open(path)\n"
    "    im.load()\n"
    "    rgb = im if im.mode == 'RGB' else im.convert('RGB')\n"
    "    print('PIL', im.size, hashlib.md5(rgb.tobytes()).hexdigest())\n"
    "    p = subprocess.run(['djpeg', '-pnm', path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)\n"
    "    print('djpeg', p.returncode, hashlib.md5(p.stdout).hexdigest(), p.stderr.decode(errors='replace').strip())\n";

// ---- JPEG files written in bands ---------------------------------------------

// The markers of a JPEG file as a decoder meets them.
struct JpegLayout {
  int frames = 0;            // frame headers of any kind
  int width = -1;            // the baseline frame header's
  int height = -1;
  std::string sampling;      // each component's sampling factors, "22 11 11" for 4:2:0
  int restartInterval = -1;  // the DRI segment's, -1 without one
  int scans = 0;
  std::vector<int> restarts;  // the n of each RSTn in the coded data
  bool ended = false;         // EOI is the file's last two bytes
  std::string fault;          // what stopped the walk before EOI
};

JpegLayout Layout(const std::vector<uint8_t>& f) {
  JpegLayout l;
  if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) {
    l.fault = "no SOI";
    return l;
  }
  bool coded = false;  // inside a scan's coded data
  for (size_t at = 2; at + 1 < f.size();) {
    if (coded) {
      if (f[at] != 0xFF || f[at + 1] == 0x00) {  // data, or a stuffed 0xFF
        at += f[at] == 0xFF ? 2 : 1;
        continue;
      }
      if (f[at + 1] >= 0xD0 && f[at + 1] <= 0xD7) {
        l.restarts.push_back(f[at + 1] - 0xD0);
        at += 2;
        continue;
      }
      coded = false;
    }
    if (f[at] != 0xFF) {
      l.fault = "no marker at " + std::to_string(at);
      return l;
    }
    const uint8_t m = f[at + 1];
    if (m == 0xD9) {
      l.ended = at + 2 == f.size();
      if (!l.ended) l.fault = "bytes after EOI";
      return l;
    }
    const size_t length = at + 4 <= f.size() ? static_cast<size_t>(f[at + 2] << 8 | f[at + 3]) : 0;
    if (length < 2 || length > f.size() - at - 2) {
      l.fault = "segment 0x" + std::to_string(m) + " past the end";
      return l;
    }
    const uint8_t* seg = &f[at + 4];
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) ++l.frames;
    if (m == 0xC0 && length >= 8) {
      l.height = seg[1] << 8 | seg[2];
      l.width = seg[3] << 8 | seg[4];
      for (size_t c = 0; c < seg[5] && 8 + 3 * c + 3 <= length; ++c) {
        char factors[4];
        std::snprintf(factors, sizeof factors, "%02X", seg[6 + 3 * c + 1]);
        l.sampling += (c == 0 ? "" : " ") + std::string(factors);
      }
    }
    if (m == 0xDD && length == 4) l.restartInterval = seg[0] << 8 | seg[1];
    if (m == 0xDA) {
      ++l.scans;
      coded = true;
    }
    at += 2 + length;
  }
  l.fault = "no EOI";
  return l;
}

// A picture encoded whole (one band on one thread: the file as the encoder
// wrote it before it wrote bands) and in the bands of a split. `bandRows`
// is the height of a band worked out by hand from the case (0: one band,
// the file encoded whole): whole rows of 16, as many bands as asked for
// where the picture has rows enough for bands of `minBandRows`, more where
// a band's blocks would pass 65535, the last band what is left. Where no
// bands are asked for (0), the encoder's own where the picture has rows
// enough for two bands of `minBandRows`: 64 rows, or the rows in 256
// bands.
struct BandCase {
  const char* name;
  int width, height, quality;
  size_t bands;
  int32_t minBandRows;
  unsigned threads;
  int bandRows;
};
const BandCase kBandCases[] = {
    // 7 rows of blocks in 4 bands: 2 rows of blocks each, the last 1 row of 16.
    {"odd width, the last band short", 33, 97, 85, 4, 16, 4, 32},
    {"height on the blocks", 64, 160, 75, 5, 16, 3, 32},
    {"one pixel wide", 1, 203, 100, 6, 16, 8, 48},
    {"one pixel high", 203, 1, 90, 4, 16, 4, 0},
    {"one pixel", 1, 1, 50, 2, 16, 2, 0},
    {"too small for two bands", 40, 30, 90, 2, 16, 2, 0},
    // 21 bands of one row of blocks: RST0 to RST7 twice, then RST0 to RST3.
    {"bands of one row of blocks", 100, 336, 95, 21, 16, 4, 16},
    {"more threads than bands", 301, 120, 50, 3, 32, 8, 48},
    // 15 bands asked for (250 / 16): 2 rows of blocks each, 8 bands.
    {"more bands than threads", 257, 250, 20, 16, 16, 2, 32},
    {"quality 1", 120, 90, 1, 3, 16, 3, 32},
    // Several times the 64 KiB the encoder starts with, in each band and
    // the whole: its memory grows.
    {"a column of noise at quality 100", 1, 65500, 100, 2, 16, 2, 32752},
    // 3855 blocks across: 17 rows of blocks are 65535 blocks, the most.
    {"an interval of the most blocks", 61680, 544, 70, 2, 16, 4, 272},
    // 4094 blocks across: 16 rows of blocks at most (65504 blocks); the 2
    // bands asked for would be 17 rows of blocks, so there are 3 of 11.
    {"a wide picture in more bands", 65500, 520, 60, 2, 16, 4, 176},
    // The encoder's own bands. 42 rows of blocks: 11 bands, 10 of 64 rows
    // and the last of 27.
    {"its own bands", 201, 667, 85, 0, 256, 3, 64},
    {"its own bands, just tall enough", 40, 512, 90, 0, 256, 16, 64},
    {"too small for bands of its own", 600, 511, 80, 0, 256, 8, 0},
    // 1250 rows of blocks in 256 bands: 5 rows of blocks each, 250 bands.
    {"its own bands, 256 at most", 16, 20000, 75, 0, 256, 8, 80},
};

// The files of a case, encoded once for every test that reads them.
struct BandFiles {
  std::vector<uint8_t> whole, banded;
};

std::map<const BandCase*, BandFiles>& EncodedFiles() {
  static std::map<const BandCase*, BandFiles> files;
  return files;
}

void ForgetEncodedFiles() { EncodedFiles().clear(); }

const BandFiles& Encoded(const BandCase& c) {
  std::map<const BandCase*, BandFiles>& files = EncodedFiles();
  if (const auto it = files.find(&c); it != files.end()) return it->second;
  BandFiles& f = files[&c];
  const std::vector<uint8_t> pixels = RoundTripPicture(c.width, c.height);
  const gdi::PixelView view{pixels.data(), c.width, c.height, static_cast<ptrdiff_t>(c.width) * 4};
  EXPECT_TRUE(imageio::detail::EncodeJpeg(view, c.quality, {1, 16, {1}}, f.whole));
  testutil::WithinTime(60, "the encoding in bands", [&] {
    EXPECT_TRUE(imageio::detail::EncodeJpeg(view, c.quality, {c.bands, c.minBandRows, {c.threads}}, f.banded));
  });
  return f;
}

int BandCount(const BandCase& c) { return c.bandRows == 0 ? 1 : (c.height + c.bandRows - 1) / c.bandRows; }

// The first row where two decodes of `width` pixels a row differ (-1: none).
int FirstRowThatDiffers(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
  if (a.size() != b.size()) return 0;
  const size_t row = static_cast<size_t>(width) * 4;
  const auto d = std::mismatch(a.begin(), a.end(), b.begin());
  return d.first == a.end() ? -1 : static_cast<int>(static_cast<size_t>(d.first - a.begin()) / row);
}

// The file is one baseline frame and one scan of the picture's size, 4:2:0,
// with a restart interval of one band's blocks and a restart marker between
// two bands, RST0 to RST7 in turn; a picture of one band is the file
// encoded whole, byte for byte. Both decode to the same pixels.
TEST_F(JpegEncoder, BandsJoinIntoOneScanWithARestartMarkerBetweenTwo) {
  for (const BandCase& c : kBandCases) {
    SCOPED_TRACE(c.name);
    const BandFiles& f = Encoded(c);
    const JpegLayout whole = Layout(f.whole), banded = Layout(f.banded);
    EXPECT_EQ(whole.restartInterval, -1);
    EXPECT_TRUE(whole.restarts.empty());
    if (c.bandRows == 0) {
      EXPECT_EQ(f.banded, f.whole) << "one band: the file encoded whole";
      continue;
    }
    EXPECT_EQ(banded.fault, "");
    EXPECT_EQ(banded.frames, 1);
    EXPECT_EQ(banded.width, c.width);
    EXPECT_EQ(banded.height, c.height);
    EXPECT_EQ(banded.sampling, "22 11 11");
    EXPECT_EQ(banded.scans, 1);
    EXPECT_TRUE(banded.ended);
    EXPECT_EQ(banded.restartInterval, c.bandRows / 16 * ((c.width + 15) / 16));
    std::vector<int> cycle;
    for (int k = 0; k + 1 < BandCount(c); ++k) cycle.push_back(k % 8);
    EXPECT_EQ(banded.restarts, cycle);
    if (std::string(c.name) == "a column of noise at quality 100") {
      EXPECT_GT(f.whole.size(), size_t{256} << 10) << "the memory grew";
    }

    jpegfix::WholeRows a, b;
    ASSERT_TRUE(imageio::DecodeJpegScaled(f.whole.data(), f.whole.size(), 1, a));
    ASSERT_TRUE(imageio::DecodeJpegScaled(f.banded.data(), f.banded.size(), 1, b));
    EXPECT_EQ(FirstRowThatDiffers(b.px, a.px, c.width), -1);
  }
}

// The encoder's own bands follow the picture alone: the same picture gives
// the same file, byte for byte, however many threads encode it, and the
// public encoder (on every processor there is) writes that file.
TEST_F(JpegEncoder, ThePictureGivesTheSameFileOnAnyNumberOfProcessors) {
  for (const BandCase& c : kBandCases) {
    if (c.bands != 0) continue;
    SCOPED_TRACE(c.name);
    const BandFiles& f = Encoded(c);
    const std::vector<uint8_t> pixels = RoundTripPicture(c.width, c.height);
    const gdi::PixelView view{pixels.data(), c.width, c.height, static_cast<ptrdiff_t>(c.width) * 4};
    for (const unsigned threads : {1u, 2u, 3u, 8u, 16u}) {
      std::vector<uint8_t> file;
      testutil::WithinTime(60, "the encoding in bands", [&] {
        EXPECT_TRUE(imageio::detail::EncodeJpeg(view, c.quality, {0, c.minBandRows, {threads}}, file));
      });
      EXPECT_TRUE(file == f.banded) << threads << " threads";
    }
    std::vector<uint8_t> file;
    testutil::WithinTime(60, "the encoding in bands",
                         [&] { EXPECT_TRUE(imageio::EncodeJpeg(view, c.quality, file)); });
    EXPECT_TRUE(file == f.banded) << "the public encoder";
  }
}

// The public encoder takes the encoder's own bands, of 512 rows and more
// (the bench's photo, 6000 x 4000, has 63): a large picture has a band for
// every processor of the machine, so that every processor takes a share.
TEST_F(JpegEncoder, ALargePictureIsWrittenInBandsOnEveryProcessor) {
  struct Case {
    int width, height, bands;
  };
  const Case cases[] = {{40, 511, 1}, {40, 512, 8}, {96, 4000, 63}, {16, 16384, 256}, {16, 65500, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::vector<uint8_t> pixels = RoundTripPicture(c.width, c.height);
    const gdi::PixelView view{pixels.data(), c.width, c.height, c.width * 4};
    std::vector<uint8_t> file, whole;
    testutil::WithinTime(60, "the encoding in bands", [&] { EXPECT_TRUE(imageio::EncodeJpeg(view, 85, file)); });
    ASSERT_TRUE(imageio::detail::EncodeJpeg(view, 85, {1, 16, {1}}, whole));
    const JpegLayout l = Layout(file);
    EXPECT_EQ(l.fault, "");
    const size_t bands = l.restarts.size() + 1;
    EXPECT_EQ(bands, static_cast<size_t>(c.bands));
    if (c.bands > 1) {
      const int bandRows = ((c.height + 15) / 16 + c.bands - 1) / c.bands * 16;
      EXPECT_EQ(l.restartInterval, bandRows / 16 * ((c.width + 15) / 16));
    }
    if (c.height >= 4000) {
      EXPECT_GE(bands, std::min<size_t>(rowbands::Processors(), 63)) << "processors left idle";
    }
    jpegfix::WholeRows a, b;
    ASSERT_TRUE(imageio::DecodeJpegScaled(whole.data(), whole.size(), 1, a));
    ASSERT_TRUE(imageio::DecodeJpegScaled(file.data(), file.size(), 1, b));
    EXPECT_EQ(FirstRowThatDiffers(b.px, a.px, c.width), -1);
  }
}

// djpeg (libjpeg-turbo) and python3-pil read the file in bands as the file
// encoded whole: the same size and the same RGB samples (compared by their
// MD5), and djpeg without a warning (it ends with status 2 after one, such
// as a restart marker where the interval does not put one).
TEST_F(JpegEncoder, OutsideDecodersReadTheBandsAsTheWholeFile) {
  if (!testutil::HaveTool("djpeg") || testutil::Run("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) and python3-pil needed";
  }
  testutil::TempDir dir;
  const std::string script = dir.File("decode.py");
  ASSERT_TRUE(testutil::WriteFile(script, std::vector<uint8_t>(std::begin(kDecodeScript), std::end(kDecodeScript) - 1)));
  for (const BandCase& c : kBandCases) {
    SCOPED_TRACE(c.name);
    const BandFiles& f = Encoded(c);
    const std::string whole = dir.File("whole.jpg"), banded = dir.File("banded.jpg");
    ASSERT_TRUE(testutil::WriteFile(whole, f.whole) && testutil::WriteFile(banded, f.banded));
    std::string out;
    ASSERT_EQ(testutil::Run("/usr/bin/python3 " + testutil::ShellQuote(script) + " " + testutil::ShellQuote(whole) +
                                " " + testutil::ShellQuote(banded) + " 2>&1",
                            &out),
              0)
        << out;
    // Two lines a file: the whole file's, then the banded file's.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(out.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0].rfind("PIL (" + std::to_string(c.width) + ", " + std::to_string(c.height) + ") ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("djpeg 0 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], lines[0]) << "PIL";
    EXPECT_EQ(lines[3], lines[1]) << "djpeg";
  }
}

// The file in bands is, byte for byte, the file libjpeg-turbo's own cjpeg
// writes of the same pixels when asked for the same restart interval (in
// blocks) and the encoder's settings (baseline tables at the quality; 4:2:0,
// the standard Huffman tables and no smoothing are its defaults): the bands
// add nothing but the restart markers, and a file of one band is the file
// encoded whole.
TEST_F(JpegEncoder, BandsAreTheFileCjpegWritesWithThatRestartInterval) {
  if (!testutil::HaveTool("cjpeg")) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) needed";
  testutil::TempDir dir;
  for (const BandCase& c : kBandCases) {
    SCOPED_TRACE(c.name);
    const BandFiles& f = Encoded(c);
    const std::vector<uint8_t> pixels = RoundTripPicture(c.width, c.height);
    std::string header = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    ppm.reserve(ppm.size() + pixels.size() / 4 * 3);
    for (size_t i = 0; i < pixels.size(); i += 4) ppm.insert(ppm.end(), {pixels[i + 2], pixels[i + 1], pixels[i]});
    ASSERT_TRUE(testutil::WriteFile(dir.File("in.ppm"), ppm));
    const int interval = c.bandRows / 16 * ((c.width + 15) / 16);
    const std::string restart = c.bandRows == 0 ? "" : " -restart " + std::to_string(interval) + "B";
    ASSERT_EQ(testutil::Run("cjpeg -baseline -quality " + std::to_string(c.quality) + restart + " -outfile " +
                            testutil::ShellQuote(dir.File("out.jpg")) + " " + testutil::ShellQuote(dir.File("in.ppm"))),
              0);
    std::vector<uint8_t> theirs;
    ASSERT_TRUE(testutil::ReadFile(dir.File("out.jpg"), theirs));
    EXPECT_TRUE(f.banded == theirs) << f.banded.size() << " bytes, cjpeg's " << theirs.size();
  }
}

}  // namespace

// Hostile input: files cut at every length, bytes changed at random, sizes
// no picture may have, and the pixel limit. Decoders may fail, never crash,
// and a success always describes a whole picture.
#include <zlib.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "platform/pictureio/imageio.h"
#include "support/child_process.h"
#include "support/picture_fixtures.h"
#include "support/testutil.h"

namespace {

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
  int w = 0, h = 0;
};

// Small files of every format, written by ImageMagick: one run for the
// opaque source and one for the source with alpha, each writing every file.
const std::vector<Sample>& Samples() {
  static std::vector<Sample> samples;
  static bool made = false;
  if (made) return samples;
  made = true;
  if (!imgtest::HaveImageMagick()) return samples;
  testutil::TempDir dir;
  struct Recipe {
    const char* name;
    bool alpha;
    const char* args;
    const char* out;
  };
  const Recipe recipes[] = {
      {"png_interlaced", true, "-interlace PNG", "PNG32:s1.png"},
      {"png_palette", true, "", "PNG8:s2.png"},
      {"jpeg", false, "", "JPEG:s3.jpg"},
      {"jpeg_progressive", false, "-interlace JPEG", "JPEG:s4.jpg"},
      {"jpeg_cmyk", false, "-colorspace CMYK", "JPEG:s5.jpg"},
      {"tiff_lzw", true, "-compress LZW", "TIFF:s6.tif"},
      {"tiff_tiled_jpeg", false, "-compress JPEG -define tiff:tile-geometry=16x16", "TIFF:s7.tif"},
      {"gif", true, "-interlace GIF", "GIF:s8.gif"},
      {"bmp_rle8", false, "-type Palette -compress RLE", "BMP3:s9.bmp"},
      {"bmp_v5", true, "", "BMP:s10.bmp"},
      {"bmp_core4", false, "-colors 16 -type Palette", "BMP2:s11.bmp"},
      {"ico", true, "", "ICO:s12.ico"},
  };
  for (const bool alpha : {false, true}) {
    const std::string src = dir.File(alpha ? "a.pam" : "o.pam");
    imgtest::WritePam(src, imgtest::Pattern(19, 13, alpha));
    // Each file from its own copy, its settings kept inside the parentheses.
    std::string args = "-respect-parentheses";
    for (const Recipe& s : recipes) {
      if (s.alpha != alpha) continue;
      const std::string out = s.out;
      args += std::string(" \\( +clone ") + s.args + " -write " + out.substr(0, out.find(':') + 1) +
              testutil::ShellQuote(dir.File(out.substr(out.find(':') + 1))) + " +delete \\)";
    }
    imgtest::Convert(src, args, "null:");
  }
  for (const Recipe& s : recipes) {
    const std::string out = s.out;
    Sample sample;
    sample.name = s.name;
    sample.w = 19;
    sample.h = 13;
    if (testutil::ReadFile(dir.File(out.substr(out.find(':') + 1)), sample.bytes) && !sample.bytes.empty()) {
      samples.push_back(std::move(sample));
    }
  }
  return samples;
}

// A success must describe a whole picture within the limits.
void ExpectSound(bool ok, const imageio::Picture& p, const std::string& what) {
  if (!ok) {
    EXPECT_TRUE(p.empty()) << what;
    EXPECT_TRUE(p.bgra.empty()) << what;
    return;
  }
  ASSERT_GT(p.width, 0) << what;
  ASSERT_GT(p.height, 0) << what;
  ASSERT_LE(uint64_t(p.width) * uint64_t(p.height), imageio::MaxPixels()) << what;
  ASSERT_EQ(p.bgra.size(), size_t(p.width) * p.height * 4) << what;
}

void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Samples().empty()) GTEST_SKIP() << "ImageMagick not installed";
  }
};

// The samples are made once per test program, so the checks that use them
// share two tests.
TEST_F(Hostile, FilesCutAtEveryLengthOrChangedAtRandomFailCleanly) {
  ASSERT_EQ(Samples().size(), 12u);
  for (const Sample& s : Samples()) {
    imageio::Picture p;
    ASSERT_TRUE(imageio::Decode(s.bytes, p)) << s.name;
    EXPECT_EQ(p.width, s.w) << s.name;
    EXPECT_EQ(p.height, s.h) << s.name;
  }
  for (const Sample& s : Samples()) {
    for (size_t n = 0; n < s.bytes.size(); ++n) {
      // A copy of exactly n bytes, so that reading past it is caught by
      // the sanitizers.
      const std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(n));
      imageio::Picture p;
      const bool ok = imageio::Decode(cut, p);
      ExpectSound(ok, p, s.name + " cut at " + std::to_string(n));
      imageio::Picture q;
      ExpectSound(imageio::SystemPictureLoad(cut, q), q, s.name + " loader, cut at " + std::to_string(n));
    }
  }
  // A changed byte may give a run-length BMP that ends its picture early a
  // legal size of up to the limit, whose memory its decode takes: the
  // limit is lowered meanwhile (to 16 MiB of pixels, as for fuzzing).
  const uint64_t saved = imageio::MaxPixels();
  imageio::SetMaxPixels(uint64_t{1} << 22);
  std::mt19937 random(20240611);
  for (const Sample& s : Samples()) {
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> bad = s.bytes;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        bad[random() % bad.size()] = static_cast<uint8_t>(random());
      }
      imageio::Picture p;
      ExpectSound(imageio::Decode(bad, p), p, s.name + " round " + std::to_string(round));
    }
  }
  imageio::SetMaxPixels(saved);
}

TEST_F(Hostile, ThePixelLimitAndDeclaredSizesBeyondItAreRefusedWithoutAllocating) {
  // The peak resident size is this test's, whatever ran before it.
  const bool peakReset = testutil::ResetPeak();
  const uint64_t saved = imageio::MaxPixels();
  for (const Sample& s : Samples()) {
    imageio::Picture p;
    imageio::SetMaxPixels(uint64_t(s.w) * s.h - 1);
    EXPECT_FALSE(imageio::Decode(s.bytes, p)) << s.name;
    EXPECT_TRUE(p.empty());
    imageio::SetMaxPixels(uint64_t(s.w) * s.h);
    EXPECT_TRUE(imageio::Decode(s.bytes, p)) << s.name;
  }
  imageio::SetMaxPixels(saved);

  // Files that only claim huge sides are refused before anything of that
  // size is allocated or touched (the process stays small).
  const std::vector<Sample>& samples = Samples();
  auto find = [&](const std::string& name) -> const std::vector<uint8_t>& {
    for (const Sample& s : samples) {
      if (s.name == name) return s.bytes;
    }
    static const std::vector<uint8_t> none;
    return none;
  };
  const std::pair<uint32_t, uint32_t> sizes[] = {{65535, 65535}, {20000, 20000}, {0x7FFFFFFF, 1}, {1, 0x7FFFFFFF}};
  for (const auto& [w, h] : sizes) {
    const std::string what = std::to_string(w) + "x" + std::to_string(h);
    imageio::Picture p;
    // PNG: the IHDR fields, with the chunk's CRC made right again.
    std::vector<uint8_t> png = find("png_palette");
    ASSERT_FALSE(png.empty());
    PutBE32(png, 16, w);
    PutBE32(png, 20, h);
    PutBE32(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    EXPECT_FALSE(imageio::Decode(png, p)) << "PNG " << what;
    // JPEG: the frame header's 16-bit sides.
    if (w <= 65535 && h <= 65535) {
      std::vector<uint8_t> jpeg = find("jpeg_progressive");
      for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
          jpeg[i + 5] = static_cast<uint8_t>(h >> 8);
          jpeg[i + 6] = static_cast<uint8_t>(h);
          jpeg[i + 7] = static_cast<uint8_t>(w >> 8);
          jpeg[i + 8] = static_cast<uint8_t>(w);
          break;
        }
      }
      EXPECT_FALSE(imageio::Decode(jpeg, p)) << "JPEG " << what;
      // GIF: the logical screen.
      std::vector<uint8_t> gif = find("gif");
      gif[6] = static_cast<uint8_t>(w);
      gif[7] = static_cast<uint8_t>(w >> 8);
      gif[8] = static_cast<uint8_t>(h);
      gif[9] = static_cast<uint8_t>(h >> 8);
      EXPECT_FALSE(imageio::Decode(gif, p)) << "GIF " << what;
    }
  }
  // TIFF: the sides changed with the outside tool.
  if (testutil::HaveTool("tiffset")) {
    testutil::TempDir dir;
    const std::string file = dir.File("big.tif");
    ASSERT_TRUE(testutil::WriteFile(file, find("tiff_lzw")));
    ASSERT_EQ(testutil::Run("tiffset -s 256 60000 " + file + " && tiffset -s 257 60000 " + file), 0);
    std::vector<uint8_t> tiff;
    ASSERT_TRUE(testutil::ReadFile(file, tiff));
    imageio::Picture p;
    EXPECT_FALSE(imageio::Decode(tiff, p));
  }
  if (peakReset) {
    EXPECT_LT(testutil::PeakBytes(), int64_t{512} << 20) << "peak resident size in bytes";
  }
}

// A 2 x 2 grey PNG with one ancillary chunk before its image data whose
// length field claims `declared` bytes although only a few follow.
std::vector<uint8_t> PngWithClaimedChunk(const char* type, uint32_t declared) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto chunk = [&png](const char* t, const std::vector<uint8_t>& body, uint32_t length) {
    testutil::PutPngChunk(png, t, body, length);
  };
  chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 0, 0, 0, 0}, 13);
  const std::vector<uint8_t> text = {'k', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'};
  chunk(type, text, declared);
  const std::vector<uint8_t> rows = {0, 10, 20, 0, 30, 40};
  std::vector<uint8_t> z(64);
  uLongf zSize = z.size();
  compress(z.data(), &zSize, rows.data(), rows.size());
  z.resize(zSize);
  chunk("IDAT", z, static_cast<uint32_t>(z.size()));
  chunk("IEND", {}, 0);
  return png;
}

TEST(HostilePng, AChunkClaimingGigabytesIsNotAllocated) {
  // A few hundred bytes must not make the decoder reserve and clear the
  // length a chunk claims. Each decode runs in a child process whose peak
  // resident size is measured.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "prVt"}) {
    for (uint32_t declared : {uint32_t{1} << 30, uint32_t{0x7FFFFFFF}, uint32_t{200} << 20}) {
      SCOPED_TRACE(std::string(type) + " claiming " + std::to_string(declared));
      const std::vector<uint8_t> png = PngWithClaimedChunk(type, declared);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        imageio::Picture p;
        const bool ok = imageio::Decode(png, p);
        ::_exit(ok && p.bgra.size() != 16 ? 2 : 0);
      }
      int status = 0;
      rusage usage{};
      ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "a success must be the whole 2 x 2 picture";
      EXPECT_LT(usage.ru_maxrss, 128 * 1024) << "peak resident size in KiB";
    }
  }
}

}  // namespace

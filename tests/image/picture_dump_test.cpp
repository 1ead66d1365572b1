// The picture-dump tool: loads through the reader order, writes PAM.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

using testutil::ShellQuote;

std::string Tool() { return testutil::BinaryDir() + "/tests/picture-dump"; }

int Dump(const std::string& args, std::string* errors = nullptr) {
  testutil::TempDir dir;
  const std::string err = dir.File("err.txt");
  const int status = testutil::Run(ShellQuote(Tool()) + " " + args + " 2>" + ShellQuote(err));
  if (errors != nullptr) {
    std::vector<uint8_t> text;
    testutil::ReadFile(err, text);
    errors->assign(text.begin(), text.end());
  }
  return status;
}

// A 12 x 7 source with opaque ramps, a transparent corner and a
// half-transparent block.
std::vector<uint8_t> SourcePam() {
  const std::string head = "P7\nWIDTH 12\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> pam(head.begin(), head.end());
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 12; ++x) {
      uint8_t px[4] = {static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 35), 99, 255};
      if (x < 2 && y < 2) px[0] = px[1] = px[2] = px[3] = 0;
      if (x >= 6 && y >= 4) px[3] = 150;
      pam.insert(pam.end(), px, px + 4);
    }
  }
  return pam;
}

TEST(PictureDump, WritesWhatTheOutsideToolsRead) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP();
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteFile(dir.File("src.pam"), SourcePam()));
  for (const char* name : {"p.png", "p.tga", "p.bmp", "p.gif", "p.tif"}) {
    SCOPED_TRACE(name);
    const std::string in = dir.File(name), out = dir.File("out.pam"), ref = dir.File("ref.pam");
    ASSERT_EQ(testutil::Run("convert " + ShellQuote(dir.File("src.pam")) + " " + ShellQuote(in)), 0);
    ASSERT_EQ(Dump(ShellQuote(in) + " " + ShellQuote(out)), 0);
    ASSERT_EQ(testutil::Run("convert " + ShellQuote(in) + " -auto-orient -depth 8 -alpha on pam:" + ShellQuote(ref)), 0);
    testutil::NetPbm got, want;
    ASSERT_TRUE(testutil::ReadNetPbm(out, got));
    ASSERT_TRUE(testutil::ReadNetPbm(ref, want));
    ASSERT_EQ(got.depth, 4);
    ASSERT_EQ(want.depth, 4);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (size_t i = 0; i < got.samples.size(); i += 4) {
      const int a = want.samples[i + 3];
      ASSERT_EQ(got.samples[i + 3], a) << "pixel " << i / 4;
      if (a == 0) continue;
      // Un-premultiplying what the surface holds brings colours back to
      // within 255 / alpha of the original.
      const int tolerance = a == 255 ? 0 : (255 + a - 1) / a;
      for (int c = 0; c < 3; ++c) {
        ASSERT_LE(std::abs(got.samples[i + c] - want.samples[i + c]), tolerance) << "pixel " << i / 4;
      }
    }
  }
}

TEST(PictureDump, OwnPngDecoderAndInflateGiveTheSamePicture) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP();
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteFile(dir.File("src.pam"), SourcePam()));
  const std::string png = dir.File("p.png");
  ASSERT_EQ(testutil::Run("convert " + ShellQuote(dir.File("src.pam")) + " " + ShellQuote(png)), 0);
  std::vector<uint8_t> outputs[3];
  const char* options[] = {"", "--no-platform-decoder", "--no-platform-decoder --no-zlib"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Dump(std::string(options[i]) + " " + ShellQuote(png) + " " + ShellQuote(dir.File("o.pam"))), 0);
    ASSERT_TRUE(testutil::ReadFile(dir.File("o.pam"), outputs[i]));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(PictureDump, FailuresGiveOneLineAndStatusOne) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteFile(dir.File("small.bin"), std::vector<uint8_t>(10, 1)));
  ASSERT_TRUE(testutil::WriteFile(dir.File("junk.bin"), std::vector<uint8_t>(500, 0x3C)));
  // The signature and then 0xFF bytes, made at the full size at once (growing
  // the vector makes GCC 12 at -O3 warn falsely: -Warray-bounds, GCC bug
  // 107852).
  std::vector<uint8_t> png(120, 0xFF);
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(signature), std::end(signature), png.begin());
  ASSERT_TRUE(testutil::WriteFile(dir.File("broken.png"), png));
  const std::string out = ShellQuote(dir.File("o.pam"));
  for (const char* input : {"missing.png", "small.bin", "junk.bin", "broken.png"}) {
    SCOPED_TRACE(input);
    std::string errors;
    EXPECT_EQ(Dump(ShellQuote(dir.File(input)) + " " + out, &errors), 1);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
  }
  std::vector<uint8_t> none;
  EXPECT_FALSE(testutil::ReadFile(dir.File("o.pam"), none)) << "nothing written";
  // An output that cannot be written.
  ASSERT_TRUE(testutil::WriteFile(dir.File("ok.tga"), [] {
    // Made at its full size at once: growing it with resize makes GCC 12 at
    // -O3 warn falsely (-Warray-bounds; GCC bug 107852).
    std::vector<uint8_t> tga(18 + 40, 7);
    std::fill(tga.begin(), tga.begin() + 18, 0);
    tga[2] = 3, tga[12] = 40, tga[14] = 1, tga[16] = 8;
    return tga;
  }()));
  EXPECT_EQ(Dump(ShellQuote(dir.File("ok.tga")) + " " + ShellQuote(dir.File("no/such/folder/o.pam"))), 1);
  EXPECT_EQ(Dump(ShellQuote(dir.File("ok.tga")) + " " + out), 0);
  // Wrong usage.
  EXPECT_EQ(Dump(""), 2);
  EXPECT_EQ(Dump("--bogus a b"), 2);
  EXPECT_EQ(Dump("one-argument"), 2);
}

// ---- image data that inflates to more than the picture needs ------------

// A grey 8-bit PNG whose image data inflates to `dataSize` zero bytes (the
// picture needs (width + 1) x height), optionally with an unknown critical
// chunk before the data.
std::vector<uint8_t> GreyPng(uint32_t width, uint32_t height, size_t dataSize, bool oddChunk) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  testutil::PutBe32(ihdr, width);
  testutil::PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  testutil::PutPngChunk(png, "IHDR", ihdr);
  if (oddChunk) testutil::PutPngChunk(png, "XXXX", {'a', 'b', 'c'});
  const std::vector<uint8_t> zeros(dataSize, 0);
  std::vector<uint8_t> z(compressBound(static_cast<uLong>(dataSize)));
  uLongf zSize = static_cast<uLongf>(z.size());
  EXPECT_EQ(compress2(z.data(), &zSize, zeros.data(), static_cast<uLong>(dataSize), 9), Z_OK);
  z.resize(zSize);
  testutil::PutPngChunk(png, "IDAT", z);
  testutil::PutPngChunk(png, "IEND", {});
  return png;
}

TEST(PictureDump, ImageDataLongerThanThePictureLoadsInEveryMode) {
  // The kept sample (2048 x 128 grey, 1 MiB of zeros behind an unknown
  // critical chunk) and variants made here: the picture's data ends a few
  // bytes after the 256 KiB window of the streaming inflate, inside a
  // match. Every mode must load the black picture or fail with status 1,
  // never crash or write past its buffers.
  testutil::TempDir dir;
  struct Case {
    std::string name;
    uint32_t width, height;
    std::vector<uint8_t> png;
  };
  std::vector<uint8_t> sample;
  ASSERT_TRUE(testutil::ReadFile(testutil::SourceDir() + "/fuzz/corpus/png/crash-heap-overflow-1.png", sample));
  std::vector<Case> cases = {{"sample", 2048, 128, sample}};
  for (bool odd : {false, true}) {
    const std::string tag = odd ? " with odd chunk" : "";
    cases.push_back({"2048x128 1 MiB" + tag, 2048, 128, GreyPng(2048, 128, size_t{1} << 20, odd)});
    cases.push_back({"2048x128 exact" + tag, 2048, 128, GreyPng(2048, 128, 2049 * 128, odd)});
    // (width + 1) x height = 262144 + 9: ends 9 bytes past the window.
    cases.push_back({"262152x1 long" + tag, 262152, 1, GreyPng(262152, 1, 400000, odd)});
    cases.push_back({"1x131077 long" + tag, 1, 131077, GreyPng(1, 131077, 300000, odd)});
  }
  for (const Case& c : cases) {
    const std::string in = dir.File("in.png"), out = dir.File("out.pam");
    ASSERT_TRUE(testutil::WriteFile(in, c.png));
    for (const char* mode : {"", "--no-platform-decoder", "--no-platform-decoder --no-zlib", "--no-zlib"}) {
      SCOPED_TRACE(c.name + " [" + mode + "]");
      std::remove(out.c_str());
      std::string errors;
      const int status = Dump(std::string(mode) + " " + ShellQuote(in) + " " + ShellQuote(out), &errors);
      ASSERT_TRUE(status == 0 || status == 1) << status << ": " << errors;
      if (status == 1) continue;
      testutil::NetPbm got;
      ASSERT_TRUE(testutil::ReadNetPbm(out, got));
      EXPECT_EQ(got.width, static_cast<int>(c.width));
      EXPECT_EQ(got.height, static_cast<int>(c.height));
      const int channels = got.depth;
      for (size_t i = 0; i < got.samples.size(); i += static_cast<size_t>(channels)) {
        // Opaque black: colour 0, alpha (when written) 255.
        for (int ch = 0; ch < std::min(channels, 3); ++ch) {
          ASSERT_EQ(got.samples[i + ch], 0) << i;
        }
        if (channels == 4) {
          ASSERT_EQ(got.samples[i + 3], 255) << i;
        }
      }
    }
  }
}

// ---- what a new user meets ----------------------------------------------

// An 8 x 4 opaque TGA, readable in every mode (and longer than the 56
// bytes the tool wants of a picture).
std::vector<uint8_t> SmallTga() {
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2, tga[12] = 8, tga[14] = 4, tga[16] = 24;
  for (int i = 0; i < 8 * 4 * 3; ++i) tga.push_back(static_cast<uint8_t>(i * 7));
  return tga;
}

TEST(PictureDump, InputProblemsAreNamed) {
  testutil::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("folder.png").c_str(), 0755), 0);
  const std::string out = ShellQuote(dir.File("o.pam"));
  const struct {
    std::string input, says;
  } cases[] = {
      {dir.File("folder.png"), ": is a folder, not a picture file\n"},
      {dir.File("missing.png"), std::string(": cannot be read: ") + std::strerror(ENOENT) + "\n"},
      {"/dev/null", ": is not a regular file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::string errors;
    EXPECT_EQ(Dump(ShellQuote(c.input) + " " + out, &errors), 1);
    EXPECT_EQ(errors, "picture-dump: " + c.input + c.says);
  }
}

TEST(PictureDump, QualityMustBeAWholeNumberFrom0To100) {
  testutil::TempDir dir;
  const std::string in = dir.File("in.tga");
  ASSERT_TRUE(testutil::WriteFile(in, SmallTga()));
  for (const char* bad : {"abc", "", "12x", "x12", "-1", "101", "1e2", "5.5", " 5", "+5", "99999999999999999999"}) {
    SCOPED_TRACE(std::string("'") + bad + "'");
    std::string errors;
    EXPECT_EQ(Dump("--quality " + ShellQuote(bad) + " " + ShellQuote(in) + " " + ShellQuote(dir.File("o.jpg")), &errors),
              2);
    EXPECT_NE(errors.find("--quality takes a whole number from 0 to 100"), std::string::npos) << errors;
    EXPECT_NE(errors.find("usage: picture-dump"), std::string::npos) << errors;
    std::vector<uint8_t> none;
    EXPECT_FALSE(testutil::ReadFile(dir.File("o.jpg"), none));
  }
  // Both ends are taken, and change what is written.
  std::vector<uint8_t> low, high;
  ASSERT_EQ(Dump("--quality 0 " + ShellQuote(in) + " " + ShellQuote(dir.File("q0.jpg"))), 0);
  ASSERT_EQ(Dump("--quality 100 " + ShellQuote(in) + " " + ShellQuote(dir.File("q100.jpg"))), 0);
  ASSERT_TRUE(testutil::ReadFile(dir.File("q0.jpg"), low));
  ASSERT_TRUE(testutil::ReadFile(dir.File("q100.jpg"), high));
  EXPECT_NE(low, high);
}

TEST(PictureDump, EveryUnwritableOutputGivesTheSystemsReasonAlike) {
  // Every output format, each kind of place that cannot take a file: one
  // line, the same words, the system's reason; nothing is left behind.
  testutil::TempDir dir;
  const std::string in = dir.File("in.tga");
  ASSERT_TRUE(testutil::WriteFile(in, SmallTga()));
  ASSERT_TRUE(testutil::WriteFile(dir.File("plain"), {'x'}));
  struct Place {
    std::string stem;  // the output without its extension
    int error;
  };
  std::vector<Place> places = {{dir.File("no/such/folder/o"), ENOENT},
                               {dir.File("plain") + "/o", ENOTDIR},
                               {dir.File("folder"), EISDIR},
                               {dir.File("readonly"), EACCES}};
  if (::geteuid() != 0) {
    // (The superuser writes into any folder.)
    ASSERT_EQ(::mkdir(dir.File("locked").c_str(), 0555), 0);
    places.push_back({dir.File("locked") + "/o", EACCES});
  }
  for (const char* ext : {".pam", ".png", ".jpg", ".bmp", ".tga", ".gif", ".tiff"}) {
    ASSERT_EQ(::mkdir((dir.File("folder") + ext).c_str(), 0755), 0);
    ASSERT_TRUE(testutil::WriteFile(dir.File("readonly") + ext, {'o', 'l', 'd'}));
    ASSERT_EQ(::chmod((dir.File("readonly") + ext).c_str(), 0444), 0);
    for (const Place& place : places) {
      const std::string out = place.stem + ext;
      SCOPED_TRACE(out);
      std::string errors;
      EXPECT_EQ(Dump(ShellQuote(in) + " " + ShellQuote(out), &errors), 1);
      EXPECT_EQ(errors, "picture-dump: " + out + ": cannot be written: " + std::strerror(place.error) + "\n");
    }
    std::vector<uint8_t> kept;
    ASSERT_TRUE(testutil::ReadFile(dir.File("readonly") + ext, kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  // No temporary or checking file stays in the folder.
  std::string listing;
  testutil::Run("ls -A " + ShellQuote(dir.path()), &listing);
  EXPECT_EQ(listing.find(".write-check"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(".o."), std::string::npos) << listing;
}

}  // namespace

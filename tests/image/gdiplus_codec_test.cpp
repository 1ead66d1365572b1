// The bridge's decoder and encoders: files and bytes into a surface, a
// surface out as PNG and JPEG, checked against ImageMagick as the outside
// reference, with the service's start-ups paired.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "platform/base/fileio.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/pictureio/imageio.h"
#include "support/picture_fixtures.h"
#include "support/testutil.h"

namespace {

using imgtest::Rgba;

// Fills a surface with a picture (premultiplied, bottom-up as surfaces are).
void FillSurface(c32bppDIB& s, const Rgba& picture) {
  // Allocates a fresh surface of the picture's size. ASSERT_TRUE inside a void helper returns only
  // from this helper, so callers go on after a failed allocation.
  ASSERT_TRUE(s.InitializeDIB(picture.width, picture.height));
  const std::vector<uint8_t> pre = imgtest::PremultipliedBgra(picture);
  for (int y = 0; y < picture.height; ++y) {
    // The premultiplied buffer is packed top row first, width x 4 bytes per row with no padding.
    // RowTop(y) takes a row counted from the top, so the bottom-up storage order is left to the
    // surface.
    std::memcpy(s.RowTop(y), pre.data() + static_cast<size_t>(y) * picture.width * 4,
                static_cast<size_t>(picture.width) * 4);
  }
}

// Copies scanWidth() x Height() bytes in storage order, so any row padding is included. The tests
// compare whole surfaces before and after an operation with these bytes.
std::vector<uint8_t> SurfaceBytes(const c32bppDIB& s) {
  return std::vector<uint8_t>(s.BitsPointer(), s.BitsPointer() + static_cast<size_t>(s.scanWidth()) * s.Height());
}

// What an encoder given the surface's premultiplied pixels must show: the
// colours un-premultiplied by truncation (c x 255 / a), black where alpha is
// 0.
Rgba Unpremultiplied(const Rgba& picture) {
  // Starts from a copy of the picture, so alpha keeps its original value and only the three colour
  // bytes are rewritten.
  Rgba out = picture;
  const std::vector<uint8_t> pre = imgtest::PremultipliedBgra(picture);
  for (size_t i = 0; i < out.px.size(); i += 4) {
    const unsigned a = pre[i + 3];
    // The premultiplied buffer is BGRA and Rgba is RGBA, so colour c reads byte 2-c. Worked
    // example: a premultiplied 100 at alpha 128 gives 100 x 255 / 128 = 199 after integer
    // truncation.
    for (int c = 0; c < 3; ++c) out.px[i + c] = a == 0 ? 0 : static_cast<uint8_t>(pre[i + 2 - c] * 255 / a);
  }
  return out;
}

// SetUp and TearDown bracket each test with the active session count, so any start-up a bridge
// leaves running shows up as a failure.
class BridgeCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    gdiplus::SetAvailable(true);
    sessions_ = gdiplus::ActiveSessions();
  }
  void TearDown() override {
    // Some tests switch the service off. Availability is restored before the count check so the
    // next test starts with the service on.
    gdiplus::SetAvailable(true);
    // Every bridge made by a test has shut its own start-up down again.
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions_);
  }
  // The session count taken in SetUp; the tests compare later counts against it.
  int sessions_ = 0;
  testutil::TempDir dir_;
};

TEST_F(BridgeCodec, PngRoundTripShowsTheSurfaceUprightToAnOutsideDecoder) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "opaque");
    const Rgba picture = imgtest::Pattern(41, 29, alpha);
    c32bppDIB surface;
    FillSurface(surface, picture);
    const std::vector<uint8_t> before = SurfaceBytes(surface);
    cGDIPlus bridge;
    std::vector<uint8_t> png;
    // An empty file name sends the encoded PNG into the byte array.
    ASSERT_TRUE(bridge.SaveToPNG("", png, surface));
    // The fixed 8-byte PNG signature; the test checks that the output starts with it.
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), kSignature, 8), 0);
    EXPECT_EQ(SurfaceBytes(surface), before) << "the save changed the surface";
    // After a save the bridge reports no pending rotation or flip and still holds a wrapped
    // bitmap.
    EXPECT_EQ(bridge.RotateFlipState(), RotateFlip::None);
    EXPECT_TRUE(bridge.HasWrapBitmap());

    const std::string file = dir_.File("rt.png");
    ASSERT_TRUE(testutil::WriteFile(file, png));
    Rgba reference;
    // ImageMagick decodes the written file into the reference picture.
    ASSERT_TRUE(imgtest::Reference(file, reference));
    imageio::Picture decoded;
    ASSERT_TRUE(imageio::Decode(png, decoded));
    // The outside decoder and ours read the same file the same way...
    EXPECT_EQ(imgtest::Compare(decoded, reference, 0), "");
    // ... and it holds the surface's picture, top row first.
    EXPECT_EQ(imgtest::Compare(decoded, Unpremultiplied(picture), 0), "");

    // Loading the PNG back gives the surface again where nothing was lost
    // to premultiplication (every opaque pixel; all of them without alpha).
    c32bppDIB back;
    // An empty file name makes the load read the byte array.
    ASSERT_TRUE(bridge.LoadImageToDIB("", png, back));
    ASSERT_EQ(back.Width(), surface.Width());
    ASSERT_EQ(back.Height(), surface.Height());
    EXPECT_EQ(back.Alpha(), alpha);
    const std::vector<uint8_t> again = SurfaceBytes(back);
    for (size_t i = 0; i < again.size(); i += 4) {
      // Only opaque pixels must match exactly. For a partly transparent pixel the round trip
      // premultiply, unpremultiply, premultiply can lose a step: 100 at alpha 128 becomes 199,
      // then 199 x 128 / 255 = 99.
      if (before[i + 3] != 255) continue;
      ASSERT_EQ(std::memcmp(&again[i], &before[i], 4), 0) << "pixel " << i / 4;
    }
  }
}

TEST_F(BridgeCodec, JpegRoundTripStaysWithinItsLossAndDropsAlphaToBlack) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  // A smooth picture, as photographs are; the left two columns transparent.
  Rgba picture = imgtest::Pattern(48, 32, false);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint8_t* p = picture.at(x, y);
      // The ramps stay inside 0..255 for 48 x 32: red reaches 228, green falls to 45, blue reaches
      // 246. No byte wraps.
      p[0] = static_cast<uint8_t>(40 + x * 4);
      p[1] = static_cast<uint8_t>(200 - y * 5);
      p[2] = static_cast<uint8_t>(90 + (x + y) * 2);
      // Columns 0 to 7 get alpha 0, so their premultiplied colour is black. The rest are opaque.
      p[3] = x < 8 ? 0 : 255;
    }
  }
  c32bppDIB surface;
  FillSurface(surface, picture);
  const std::vector<uint8_t> before = SurfaceBytes(surface);
  cGDIPlus bridge;
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(bridge.SaveToJPG("", jpeg, surface, 95));
  EXPECT_EQ(SurfaceBytes(surface), before);
  ASSERT_EQ(imageio::Sniff(jpeg.data(), jpeg.size()), imageio::Format::Jpeg);
  const std::string file = dir_.File("rt.jpg");
  ASSERT_TRUE(testutil::WriteFile(file, jpeg));
  Rgba reference;
  ASSERT_TRUE(imgtest::Reference(file, reference));
  ASSERT_EQ(reference.width, 48);
  ASSERT_EQ(reference.height, 32);
  // Premultiplied pixels are the picture over black.
  Rgba overBlack = picture;
  // Transparent pixels become black and every alpha becomes 255. Because the other pixels are
  // opaque, this equals the premultiplied surface.
  for (size_t i = 0; i < overBlack.px.size(); i += 4) {
    if (overBlack.px[i + 3] == 0) overBlack.px[i] = overBlack.px[i + 1] = overBlack.px[i + 2] = 0;
    overBlack.px[i + 3] = 255;
  }
  // Quality 95 has to keep the PSNR against the over-black picture above 38 dB.
  EXPECT_GT(imgtest::Psnr(reference, overBlack), 38.0);
  for (int y = 0; y < 32; ++y) {
    // Only columns 0 to 5 are held to near black (a colour sum of 12 or less). Columns 6 and 7
    // border the coloured area and are not checked.
    for (int x = 0; x < 6; ++x) {
      const uint8_t* p = reference.at(x, y);
      EXPECT_LE(p[0] + p[1] + p[2], 12) << x << "," << y;
    }
  }
}

TEST_F(BridgeCodec, JpegQualityIsClampedTo30Through100) {
  c32bppDIB surface;
  FillSurface(surface, imgtest::Pattern(40, 24, false));
  cGDIPlus bridge;
  // Each call encodes the same surface through the same bridge, so equal qualities have to give
  // identical bytes.
  auto encode = [&](int32_t quality) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(bridge.SaveToJPG("", out, surface, quality));
    return out;
  };
  struct Clamp {
    int32_t given, used;
  };
  // Any quality below 30, negatives included, encodes like 30. Any quality above 100 encodes like
  // 100.
  for (const Clamp c : {Clamp{10, 30}, Clamp{29, 30}, Clamp{-5, 30}, Clamp{250, 100}, Clamp{101, 100}}) {
    EXPECT_EQ(encode(c.given), encode(c.used)) << c.given;
  }
  // The quality is really used, and 80 is the default.
  EXPECT_NE(encode(30), encode(31));
  EXPECT_NE(encode(99), encode(100));
  std::vector<uint8_t> byDefault;
  // Leaving the quality out encodes exactly as quality 80 does.
  ASSERT_TRUE(bridge.SaveToJPG("", byDefault, surface));
  EXPECT_EQ(byDefault, encode(80));
}

TEST_F(BridgeCodec, SavesToFilesWriteTheStreamBytesAndKeepOldFilesOnFailure) {
  c32bppDIB surface;
  FillSurface(surface, imgtest::Pattern(16, 9, true));
  cGDIPlus bridge;
  for (const bool jpeg : {false, true}) {
    SCOPED_TRACE(jpeg ? "JPEG" : "PNG");
    const std::string file = dir_.File(jpeg ? "out.jpg" : "out.png");
    auto save = [&](const std::string& name, std::vector<uint8_t>& stream) {
      return jpeg ? bridge.SaveToJPG(name, stream, surface, 70) : bridge.SaveToPNG(name, stream, surface);
    };
    // untouched is a sentinel. A save to a named file has to leave the byte array argument as it
    // was.
    std::vector<uint8_t> stream, untouched = {7, 7, 7};
    ASSERT_TRUE(save("", stream));
    ASSERT_TRUE(save(file, untouched));
    EXPECT_EQ(untouched, (std::vector<uint8_t>{7, 7, 7})) << "a file save leaves the byte array alone";
    std::vector<uint8_t> written;
    ASSERT_TRUE(testutil::ReadFile(file, written));
    // The file holds exactly the bytes that the byte-array save produced.
    EXPECT_EQ(written, stream);

    // A write that fails half-way reports False and the old file survives.
    ASSERT_TRUE(testutil::WriteFile(file, {1, 2, 3}));
    // The hook ignores its size argument and fails every write. The target file already holds {1,
    // 2, 3}, so the check below shows it survived.
    fileio::SetWriteFailureHook([](size_t) { return false; });
    EXPECT_FALSE(save(file, untouched));
    // The hook is cleared before the file is read back and before the next loop pass saves again.
    fileio::SetWriteFailureHook(nullptr);
    ASSERT_TRUE(testutil::ReadFile(file, written));
    EXPECT_EQ(written, (std::vector<uint8_t>{1, 2, 3}));
    // A folder that does not exist.
    EXPECT_FALSE(save(dir_.File("missing/out.bin"), untouched));
  }
}

TEST_F(BridgeCodec, EncodersRefuseAnEmptySurfaceAndAnUnavailableService) {
  cGDIPlus bridge;
  c32bppDIB empty;
  // A one-byte sentinel shows that a refused save writes nothing into the array.
  std::vector<uint8_t> stream = {5};
  EXPECT_FALSE(bridge.SaveToPNG("", stream, empty));
  EXPECT_FALSE(bridge.SaveToJPG("", stream, empty));
  EXPECT_EQ(stream, std::vector<uint8_t>{5});
  EXPECT_EQ(bridge.OwnToken(), 0u) << "nothing started for an empty surface";

  c32bppDIB surface;
  FillSurface(surface, imgtest::Pattern(4, 4, false));
  std::vector<uint8_t> png;
  // This PNG is made while the service is still on, so the load below gets valid input and can
  // only fail because the service is off.
  ASSERT_TRUE(bridge.SaveToPNG("", png, surface));
  gdiplus::SetAvailable(false);
  cGDIPlus off;
  EXPECT_FALSE(off.SaveToPNG("", stream, surface));
  EXPECT_FALSE(off.SaveToJPG("", stream, surface));
  c32bppDIB target;
  EXPECT_FALSE(off.LoadImageToDIB("", png, target));
  // target was never initialised, and the failed load leaves it without a bitmap.
  EXPECT_EQ(target.Handle(), nullptr);
  EXPECT_EQ(off.OwnToken(), 0u);
}

TEST_F(BridgeCodec, StartUpsPairWithTheBridgeAndCallerTokensAreLeftRunning) {
  c32bppDIB surface;
  FillSurface(surface, imgtest::Pattern(4, 4, false));
  std::vector<uint8_t> out;
  {
    cGDIPlus bridge;
    ASSERT_TRUE(bridge.SaveToPNG("", out, surface));
    // The first operation starts the service under the bridge's own token, which adds one session.
    EXPECT_NE(bridge.OwnToken(), 0u);
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions_ + 1);
    // A kept bridge serves later operations without starting again.
    ASSERT_TRUE(bridge.SaveToJPG("", out, surface));
    c32bppDIB loaded;
    ASSERT_TRUE(bridge.LoadImageToDIB("", out, loaded));
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions_ + 1);
  }
  // Destroying the bridge shuts its own start-up down, which brings the count back to the
  // baseline.
  EXPECT_EQ(gdiplus::ActiveSessions(), sessions_);

  uint32_t token = 0;
  ASSERT_TRUE(gdiplus::Startup(token));
  {
    cGDIPlus bridge;
    // Given a caller's token, the bridge uses it and does not start its own, so OwnToken stays 0
    // and only the caller's session is counted.
    ASSERT_TRUE(bridge.SaveToPNG("", out, surface, token));
    ASSERT_TRUE(bridge.SaveToJPG("", out, surface, 60, token));
    c32bppDIB loaded;
    ASSERT_TRUE(bridge.LoadImageToDIB("", out, loaded, token));
    EXPECT_EQ(bridge.OwnToken(), 0u);
    EXPECT_EQ(gdiplus::ActiveSessions(), sessions_ + 1);
  }
  EXPECT_EQ(gdiplus::ActiveSessions(), sessions_ + 1) << "the caller's start-up keeps running";
  // The caller shuts down its own token so TearDown sees the baseline count.
  gdiplus::Shutdown(token);
}

// output is an ImageMagick format prefix plus a file name. tolerance is the allowed difference per
// byte against the reference.
struct LoadCase {
  const char* name;
  bool alphaSource;
  const char* output;
  bool expectAlpha;
  int tolerance;
};

const LoadCase kLoadCases[] = {
    {"jpeg", false, "JPEG:in.jpg", false, 0},
    {"png_opaque", false, "PNG24:in.png", false, 0},
    {"png_alpha", true, "PNG32:in.png", true, 0},
    {"tiff", false, "TIFF:in.tif", false, 0},
    {"tiff_alpha", true, "TIFF:in.tif", true, 1},
    {"gif", false, "GIF:in.gif", false, 0},
    {"gif_transparent", true, "GIF:in.gif", true, 0},
    {"bmp", false, "BMP3:in.bmp", false, 0},
    {"bmp_alpha", true, "BMP:in.bmp", true, 0},
    {"ico", true, "ICO:in.ico", true, 0},
};

class BridgeLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(BridgeLoad, DecodesIntoAPremultipliedSurfaceOfTypePng) {
  if (!imgtest::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  const LoadCase& c = GetParam();
  testutil::TempDir dir;
  const std::string src = dir.File("src.pam");
  ASSERT_TRUE(imgtest::WritePam(src, imgtest::Pattern(23, 17, c.alphaSource)));
  const std::string out = c.output;
  // For "PNG32:in.png" the file name is "in.png", and "PNG32:" is kept as the format prefix in
  // front of the quoted path.
  const std::string file = dir.File(out.substr(out.find(':') + 1));
  ASSERT_TRUE(imgtest::Convert(src, "", out.substr(0, out.find(':') + 1) + testutil::ShellQuote(file)));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(file, bytes));
  Rgba reference;
  ASSERT_TRUE(imgtest::Reference(file, reference));
  // The expected surface bytes are ImageMagick's own decode, premultiplied into BGRA.
  const std::vector<uint8_t> want = imgtest::PremultipliedBgra(reference);

  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "from the file" : "from bytes");
    c32bppDIB surface;
    cGDIPlus bridge;
    // The same file is loaded by name with an empty byte array and, on the other pass, as bytes
    // with an empty name.
    const bool ok = fromFile ? bridge.LoadImageToDIB(file, {}, surface) : bridge.LoadImageToDIB("", bytes, surface);
    ASSERT_TRUE(ok);
    ASSERT_EQ(surface.Width(), 23);
    ASSERT_EQ(surface.Height(), 17);
    // Every format loaded through the bridge is marked as type PNG.
    EXPECT_EQ(surface.ImageType(), ImageTypes::PNG);
    EXPECT_EQ(surface.Alpha(), c.expectAlpha);
    for (int y = 0; y < 17; ++y) {
      const uint8_t* row = surface.RowTop(y);
      for (int x = 0; x < 23; ++x) {
        for (int k = 0; k < 4; ++k) {
          ASSERT_NEAR(row[x * 4 + k], want[(static_cast<size_t>(y) * 23 + x) * 4 + k], c.tolerance)
              << "pixel " << x << "," << y << " byte " << k;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BridgeLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(BridgeCodec, AFailedLoadLeavesTheSurfaceUntouched) {
  c32bppDIB surface;
  FillSurface(surface, imgtest::Pattern(5, 3, true));
  // TGA serves as a marker. A failed load that rewrote the surface's type would show here.
  surface.SetImageType(ImageTypes::TGA);
  const gdi::HBITMAP handle = surface.Handle();
  const std::vector<uint8_t> before = SurfaceBytes(surface);
  const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  std::vector<uint8_t> cutPng;
  {
    c32bppDIB other;
    FillSurface(other, imgtest::Pattern(30, 30, false));
    cGDIPlus b;
    ASSERT_TRUE(b.SaveToPNG("", cutPng, other));
    // Keeping the first half of a valid PNG gives a signature that looks right but data that
    // breaks off.
    cutPng.resize(cutPng.size() / 2);
  }
  struct Input {
    const char* what;
    std::string file;
    std::vector<uint8_t> bytes;
  };
  const Input inputs[] = {
      {"empty bytes", "", {}},
      {"garbage", "", garbage},
      {"a PNG cut in half", "", cutPng},
      {"a missing file", dir_.File("nothing.png"), {}},
      {"a folder", dir_.path(), {}},
  };
  for (const Input& in : inputs) {
    // A fresh bridge for each input, so no state carries over from one failed load to the next.
    cGDIPlus bridge;
    EXPECT_FALSE(bridge.LoadImageToDIB(in.file, in.bytes, surface)) << in.what;
    EXPECT_EQ(surface.Handle(), handle) << in.what;
    EXPECT_EQ(surface.ImageType(), ImageTypes::TGA) << in.what;
    EXPECT_EQ(SurfaceBytes(surface), before) << in.what;
  }
}

TEST_F(BridgeCodec, LoadingThroughTheSurfacesKeptBridgeIsSafe) {
  c32bppDIB source;
  FillSurface(source, imgtest::Pattern(6, 4, false));
  std::vector<uint8_t> png;
  {
    cGDIPlus b;
    ASSERT_TRUE(b.SaveToPNG("", png, source));
  }
  // Re-creating the surface drops its kept bridge, also when that bridge is
  // the one doing the load.
  c32bppDIB host;
  // The host owns this bridge, and the same bridge then loads into its owner.
  host.SetGdiBridge(std::make_unique<cGDIPlus>());
  ASSERT_TRUE(host.GdiBridge()->LoadImageToDIB("", png, host));
  // The host drops its kept bridge while the load re-creates the surface, even though that bridge
  // is the one performing the load.
  EXPECT_EQ(host.GdiBridge(), nullptr);
  EXPECT_EQ(host.Width(), 6);
  EXPECT_EQ(SurfaceBytes(host), SurfaceBytes(source));
}

}  // namespace

#include "codecs/modSavePic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "codecs/writer_fixtures.h"
#include "platform/base/fileio.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/draw/picturebox.h"
#include "platform/ports/ui_port.h"

namespace {

using writerfix::Rgba;

// Records what the user-interface port was asked to show.
struct ScriptedUi {
  std::vector<std::string> messages, captions;
  std::vector<uiport::Icon> icons;
  std::vector<bool> cursor;
  ScriptedUi() {
    uiport::Handlers h;
    h.showMessage = [this](const std::string& t, const std::string& c, uiport::Icon i) {
      messages.push_back(t);
      captions.push_back(c);
      icons.push_back(i);
    };
    h.setWaitCursor = [this](bool on) { cursor.push_back(on); };
    uiport::Install(h);
  }
  ~ScriptedUi() { uiport::Reset(); }
};

// A picture box holding a colourful picture (opaque, as picture boxes are).
void Paint(toolkit::PictureBox& box, int w, int h, bool smooth = false) {
  ASSERT_TRUE(box.SetSize(w, h));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = box.Image()->RowTop(y);
    for (int x = 0; x < w; ++x) {
      if (smooth) {
        row[x * 4 + 0] = static_cast<uint8_t>(x * 255 / (w - 1));  // blue
        row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / (h - 1));  // green
        row[x * 4 + 2] = static_cast<uint8_t>((x + y) * 2);         // red
      } else {  // at most 8 x 8 x 2 colours
        row[x * 4 + 0] = static_cast<uint8_t>((x / 5 % 8) * 36);
        row[x * 4 + 1] = static_cast<uint8_t>((y / 3 % 8) * 36);
        row[x * 4 + 2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 200 + 30);
      }
      row[x * 4 + 3] = 255;
    }
  }
}

std::vector<Rgba> BoxPixels(const toolkit::PictureBox& box) {
  std::vector<Rgba> out;
  for (int y = 0; y < box.PixelHeight(); ++y) {
    const uint8_t* row = box.Image()->RowTop(y);
    for (int x = 0; x < box.PixelWidth(); ++x) out.push_back({row[x * 4 + 2], row[x * 4 + 1], row[x * 4], 255});
  }
  return out;
}

double Psnr(const std::vector<Rgba>& a, const std::vector<Rgba>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    se += std::pow(a[i].r - b[i].r, 2) + std::pow(a[i].g - b[i].g, 2) + std::pow(a[i].b - b[i].b, 2);
  }
  const double mse = se / (a.size() * 3.0);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string MagickFormat(const std::string& path) {
  std::string out;
  testutil::Run("identify -format %m " + testutil::ShellQuote(path) + " 2>/dev/null", &out);
  return out;
}

TEST(SaveImageFile, EachExtensionThroughItsEncoder) {
  testutil::TempDir dir;
  ScriptedUi ui;
  toolkit::PictureBox box;
  Paint(box, 40, 24);
  struct Case {
    std::string extension, format;
    double minPsnr;  // 99 = exact
  };
  const Case cases[] = {
      {".jpg", "JPEG", 20},  // hard colour edges; see the smooth picture below
      {".png", "PNG", 99},  {".gif", "GIF", 99},   {".tiff", "TIFF", 99},
      {".bmp", "BMP3", 99}, {".JPG", "BMP3", 99}, {".jpeg", "BMP3", 99}, {".tif", "BMP3", 99},
      {".Png", "BMP3", 99}, {"", "BMP3", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string path = dir.File("out" + c.extension + ".pic");
    ASSERT_TRUE(modSavePic::SaveImageFile(box.Image(), path, c.extension, 90, 24, 6));
    EXPECT_EQ(MagickFormat(path), c.format);
    int w, h;
    std::vector<Rgba> got;
    ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got));
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 24);
    if (c.minPsnr >= 99) {
      writerfix::ExpectSamePixels(BoxPixels(box), got, c.extension);
    } else {
      EXPECT_GE(Psnr(BoxPixels(box), got), c.minPsnr);
    }
  }
  EXPECT_TRUE(ui.messages.empty());
  // The wait cursor went on and off around every save.
  ASSERT_EQ(ui.cursor.size(), 2 * std::size(cases));
  for (size_t i = 0; i < ui.cursor.size(); ++i) EXPECT_EQ(ui.cursor[i], i % 2 == 0);
}

TEST(SaveImageFile, TiffLayoutAndJpegQuality) {
  testutil::TempDir dir;
  ScriptedUi ui;
  toolkit::PictureBox box;
  Paint(box, 64, 64);
  const std::string tiff = dir.File("t.tiff");
  ASSERT_TRUE(modSavePic::SaveImageFile(box.Image(), tiff, ".tiff", 75, 24, 6));
  if (testutil::HaveTool("tiffinfo")) {
    std::string info;
    ASSERT_EQ(testutil::Run("tiffinfo " + tiff + " 2>&1", &info), 0);
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 64 Image Length: 64"), std::string::npos) << info;
    const std::string lzw = dir.File("lzw.tiff");
    ASSERT_TRUE(modSavePic::SaveImageFile(box.Image(), lzw, ".tiff", 75, 24, 2));
    ASSERT_EQ(testutil::Run("tiffinfo " + lzw + " 2>&1", &info), 0);
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
  }
  // A smooth picture keeps its colours closely at quality 90.
  toolkit::PictureBox smooth;
  Paint(smooth, 64, 48, true);
  const std::string q90 = dir.File("q90.jpg");
  ASSERT_TRUE(modSavePic::SaveImageFile(smooth.Image(), q90, ".jpg", 90, 24, 6));
  int w, h;
  std::vector<Rgba> got;
  ASSERT_TRUE(writerfix::DecodeWithMagick(q90, w, h, got));
  EXPECT_GE(Psnr(BoxPixels(smooth), got), 38.0);
  // The quality reaches the encoder.
  const std::string q10 = dir.File("q10.jpg"), q100 = dir.File("q100.jpg");
  ASSERT_TRUE(modSavePic::SaveImageFile(box.Image(), q10, ".jpg", 10, 24, 6));
  ASSERT_TRUE(modSavePic::SaveImageFile(box.Image(), q100, ".jpg", 100, 24, 6));
  std::string q;
  testutil::Run("identify -format %Q " + q100, &q);
  EXPECT_EQ(q, "100");
  testutil::Run("identify -format %Q " + q10, &q);
  EXPECT_EQ(q, "10");
}

TEST(SaveImageFile, ManyColoursQuantizedForGif) {
  testutil::TempDir dir;
  ScriptedUi ui;
  toolkit::PictureBox box;
  Paint(box, 256, 64, true);  // far more than 256 colours
  const std::string gif = dir.File("many.gif");
  ASSERT_TRUE(modSavePic::SaveImageFile(box.Image(), gif, ".gif", 0, 24, 6));
  int w, h;
  std::vector<Rgba> got;
  ASSERT_TRUE(writerfix::DecodeWithMagick(gif, w, h, got));
  EXPECT_GE(Psnr(BoxPixels(box), got), 25.0);
}

TEST(SaveImageFile, SurfaceBitmapAndFailures) {
  testutil::TempDir dir;
  ScriptedUi ui;
  c32bppDIB s;
  writerfix::Fill(s, 5, 3, [](int x, int y) { return Rgba{uint8_t(x * 50), uint8_t(y * 100), 7, 255}; }, false);
  const std::string png = dir.File("surface.png");
  ASSERT_TRUE(modSavePic::SaveImageFile(s.Handle(), png, ".png", 0, 24, 6));
  int w, h;
  std::vector<Rgba> got;
  ASSERT_TRUE(writerfix::DecodeWithMagick(png, w, h, got));
  writerfix::ExpectSamePixels(writerfix::Straight(s), got, "surface");

  // A 24-bit top-down bitmap: rows padded to 4 bytes, no alpha byte.
  gdi::HBITMAP bm24 = gdi::CreateDIBSection(5, -3, 24);
  ASSERT_NE(bm24, nullptr);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      uint8_t* p = bm24->RowTop(y) + x * 3;
      p[0] = 7;
      p[1] = static_cast<uint8_t>(y * 100);
      p[2] = static_cast<uint8_t>(x * 50);
    }
  }
  const std::string tif = dir.File("bm24.tiff");
  ASSERT_TRUE(modSavePic::SaveImageFile(bm24, tif, ".tiff", 0, 24, 6));
  gdi::DeleteObject(bm24);
  ASSERT_TRUE(writerfix::DecodeWithMagick(tif, w, h, got));
  writerfix::ExpectSamePixels(writerfix::Straight(s), got, "24-bit bitmap");
  std::remove(tif.c_str());

  const std::string target = dir.File("keep.gif");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  ASSERT_TRUE(testutil::WriteFile(target, old));
  // Each failure returns its reason and shows nothing (the caller tells the
  // user once); the old file stays untouched. No picture:
  EXPECT_EQ(modSavePic::SaveImageFile(nullptr, target, ".gif", 0, 24, 6).reason, fileio::Reason::NotEncoded);
  // a full disk part way through the write;
  fileio::SetWriteFailureHook([](size_t) { return false; });
  EXPECT_EQ(modSavePic::SaveImageFile(s.Handle(), target, ".gif", 0, 24, 6).reason, fileio::Reason::DiskFull);
  fileio::SetWriteFailureHook(nullptr);
  // the imaging service down;
  gdiplus::SetAvailable(false);
  EXPECT_EQ(modSavePic::SaveImageFile(s.Handle(), target, ".gif", 0, 24, 6).reason, fileio::Reason::NotEncoded);
  gdiplus::SetAvailable(true);
  // a read-only target, refused in every format;
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  for (const char* ext : {".gif", ".bmp", ".png"}) {
    EXPECT_EQ(modSavePic::SaveImageFile(s.Handle(), target, ext, 0, 24, 6).reason, fileio::Reason::NoPermission)
        << ext;
  }
  // a missing folder.
  EXPECT_EQ(modSavePic::SaveImageFile(s.Handle(), dir.File("no/such.gif"), ".gif", 0, 24, 6).reason,
            fileio::Reason::NotFound);
  EXPECT_TRUE(ui.messages.empty());
  // The error box the callers show: the file and the reason, in Chinese.
  modSavePic::ShowSaveFailure(target, fileio::IoResult::FromErrno(EROFS));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.captions[0], "错误");
  EXPECT_EQ(ui.icons[0], uiport::Icon::Information);
  EXPECT_EQ(ui.messages[0], "在保存图片的过程中发生错误:\n\n" + target + "\n原因:  只读文件系统");
  // Nothing for a save that worked or a kept file.
  modSavePic::ShowSaveFailure(target, {});
  modSavePic::ShowSaveFailure(target, fileio::IoResult::Because(fileio::Reason::Declined));
  EXPECT_EQ(ui.messages.size(), 1u);
  std::vector<uint8_t> now;
  ASSERT_TRUE(testutil::ReadFile(target, now));
  EXPECT_EQ(now, old);
  std::string listing;
  testutil::Run("ls -A " + dir.path(), &listing);
  EXPECT_EQ(listing.rfind("\n."), std::string::npos) << listing;  // no temporary file left
  EXPECT_NE(listing.rfind(".", 0), 0u) << listing;
  EXPECT_EQ(gdiplus::ActiveSessions(), 0);
}

// ---- the 300-DPI copy ----

std::vector<uint8_t> Bmp(int w, int h) {
  c32bppDIB s;
  writerfix::Fill(s, w, h, [](int x, int y) { return Rgba{uint8_t(x * 30), uint8_t(y * 30), 200, 255}; }, false);
  std::vector<uint8_t> out;
  EXPECT_TRUE(s.SaveToStream(out));
  return out;
}

TEST(CopyBmpAt300Dpi, StampsInPlaceAndIntoAnotherFile) {
  testutil::TempDir dir;
  ScriptedUi ui;
  const std::vector<uint8_t> bmp = Bmp(7, 5);
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
  ASSERT_TRUE(testutil::WriteFile(a, bmp));
  // A longer destination must not keep a stale tail.
  ASSERT_TRUE(testutil::WriteFile(b, std::vector<uint8_t>(bmp.size() + 500, 0xAB)));
  ASSERT_TRUE(modSavePic::CopyBmpAt300Dpi(a, b));
  ASSERT_TRUE(modSavePic::CopyBmpAt300Dpi(a, a));
  for (const std::string& path : {a, b}) {
    std::vector<uint8_t> got;
    ASSERT_TRUE(testutil::ReadFile(path, got));
    ASSERT_EQ(got.size(), bmp.size());
    std::vector<uint8_t> expected = bmp;
    const uint8_t stamp[8] = {0x23, 0x2E, 0, 0, 0x23, 0x2E, 0, 0};
    std::copy(stamp, stamp + 8, expected.begin() + 38);
    EXPECT_EQ(got, expected) << path;
    std::string res;
    testutil::Run("identify -format '%x %y %U' " + path, &res);
    EXPECT_EQ(res.rfind("118.1", 0), 0u) << res;  // 11811 pixels a metre
    EXPECT_NE(res.find("PixelsPerCentimeter"), std::string::npos) << res;
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST(CopyBmpAt300Dpi, Refusals) {
  testutil::TempDir dir;
  ScriptedUi ui;
  const std::string src = dir.File("src.bmp"), dst = dir.File("dst.bmp");
  const std::vector<uint8_t> dstOld = {'d', 's', 't'};
  // 47 bytes of a BMP with a 40-byte header: stamped, the last byte kept.
  std::vector<uint8_t> small = Bmp(1, 1);
  small.resize(47);
  small[46] = 0x5A;
  ASSERT_TRUE(testutil::WriteFile(src, small));
  ASSERT_TRUE(modSavePic::CopyBmpAt300Dpi(src, dst));
  std::vector<uint8_t> got;
  ASSERT_TRUE(testutil::ReadFile(dst, got));
  ASSERT_EQ(got.size(), 47u);
  EXPECT_EQ(got[38], 0x23);
  EXPECT_EQ(got[46], 0x5A);

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool message;
  };
  std::vector<uint8_t> notBmp = Bmp(3, 3);
  notBmp[0] = 'X';
  std::vector<uint8_t> coreHeader = Bmp(3, 3);
  coreHeader[14] = 12;
  const Case cases[] = {
      {"46 bytes", std::vector<uint8_t>(small.begin(), small.begin() + 46), true},
      {"empty", {}, true},
      {"no signature", notBmp, false},
      {"short header", coreHeader, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testutil::WriteFile(dst, dstOld));
    ASSERT_TRUE(testutil::WriteFile(src, c.data));
    ui.messages.clear();
    EXPECT_EQ(modSavePic::CopyBmpAt300Dpi(src, dst).reason, fileio::Reason::NotAPicture);
    ASSERT_TRUE(testutil::ReadFile(dst, got));
    EXPECT_EQ(got, dstOld);
    if (c.message) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0], "Source   file   too   small!");
    } else {
      EXPECT_TRUE(ui.messages.empty());
    }
  }
  // A write failure leaves an in-place target as it was.
  const std::vector<uint8_t> bmp = Bmp(4, 4);
  ASSERT_TRUE(testutil::WriteFile(src, bmp));
  fileio::SetWriteFailureHook([](size_t) { return false; });
  EXPECT_EQ(modSavePic::CopyBmpAt300Dpi(src, src).reason, fileio::Reason::DiskFull);
  fileio::SetWriteFailureHook(nullptr);
  ASSERT_TRUE(testutil::ReadFile(src, got));
  EXPECT_EQ(got, bmp);
  EXPECT_EQ(modSavePic::CopyBmpAt300Dpi(dir.File("missing.bmp"), dst).reason, fileio::Reason::NotFound);
  // A read-only destination is not rewritten.
  ASSERT_TRUE(testutil::WriteFile(dst, dstOld));
  ASSERT_EQ(::chmod(dst.c_str(), 0444), 0);
  EXPECT_EQ(modSavePic::CopyBmpAt300Dpi(src, dst).reason, fileio::Reason::NoPermission);
  ASSERT_TRUE(testutil::ReadFile(dst, got));
  EXPECT_EQ(got, dstOld);
}

// A bitmap of `bits` bits, stored bottom-up or top-down, of a colour for
// every pixel, changing smoothly (blue and red across, green down), with a
// fourth byte (32 bits) that is not the picture's.
gdi::HBITMAP Colourful(int w, int h, int bits, bool bottomUp) {
  gdi::HBITMAP bitmap = gdi::CreateDIBSection(w, bottomUp ? h : -h, bits);
  if (bitmap == nullptr) return nullptr;
  const int bpp = bits / 8;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bitmap->RowTop(y) + x * bpp;
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 36 + x);
      p[2] = static_cast<uint8_t>(250 - x * 5);
      if (bpp == 4) p[3] = static_cast<uint8_t>(x * 13);
    }
  }
  return bitmap;
}

// The bitmap's pixels, opaque, top row first.
std::vector<Rgba> BitmapPixels(gdi::HBITMAP bitmap) {
  std::vector<Rgba> out;
  const int bpp = bitmap->bitsPerPixel / 8;
  for (int y = 0; y < bitmap->height; ++y) {
    const uint8_t* row = bitmap->RowTop(y);
    for (int x = 0; x < bitmap->width; ++x) out.push_back({row[x * bpp + 2], row[x * bpp + 1], row[x * bpp], 255});
  }
  return out;
}

// The BMP writer pads every row of 24-bit pixels to 4 bytes: 33 pixels of 3
// bytes are 100 bytes a row, so a 33 x 7 picture is 54 + 7 x 100 bytes,
// whatever bitmap it comes from (24 or 32 bits, either way up); the padding
// bytes are 0, and an outside reader (ImageMagick) decodes the very pixels. The
// surface's own BMP pads its 24-bit rows the same way and keeps 32-bit rows
// whole.
TEST(BmpWriters, RowsArePaddedAndDecodeOutside) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  testutil::TempDir dir;
  ScriptedUi ui;
  constexpr int kW = 33, kH = 7;
  for (const int bits : {24, 32}) {
    for (const bool bottomUp : {true, false}) {
      gdi::HBITMAP bitmap = Colourful(kW, kH, bits, bottomUp);
      ASSERT_NE(bitmap, nullptr);
      const std::vector<Rgba> want = BitmapPixels(bitmap);
      const std::string what = std::to_string(bits) + " bits " + (bottomUp ? "bottom-up" : "top-down");
      SCOPED_TRACE(what);
      const std::string path = dir.File("saved.bmp");
      ASSERT_TRUE(modSavePic::SaveImageFile(bitmap, path, ".bmp", 90, 24, 6));
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(testutil::ReadFile(path, bytes));
      ASSERT_EQ(bytes.size(), 54u + 7u * 100u);
      EXPECT_EQ(bytes[28], 24);
      for (int row = 0; row < kH; ++row) EXPECT_EQ(bytes[54 + row * 100 + 99], 0) << "row " << row;
      int w = 0, h = 0;
      std::vector<Rgba> got;
      ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got));
      ASSERT_EQ(w, kW);
      ASSERT_EQ(h, kH);
      writerfix::ExpectSamePixels(want, got, what);
      gdi::DeleteObject(bitmap);
    }
  }
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "surface, 32 bits" : "surface, 24 bits");
    c32bppDIB s;
    writerfix::Fill(s, kW, kH, [](int x, int y) { return Rgba{uint8_t(250 - x * 5), uint8_t(y * 36), 90, 255}; },
                    alpha);
    const std::string path = dir.File("surface.bmp");
    ASSERT_TRUE(s.SaveToFile(path, false));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(path, bytes));
    EXPECT_EQ(bytes.size(), alpha ? 54u + 7u * 132u : 54u + 7u * 100u);
    int w = 0, h = 0;
    std::vector<Rgba> got;
    ASSERT_TRUE(writerfix::DecodeWithMagick(path, w, h, got));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    writerfix::ExpectSamePixels(writerfix::Straight(s), got, "surface");
  }
  EXPECT_TRUE(ui.messages.empty());
}

// The JPEG and GIF bytes a composition reads its prepared picture back from
// hold the picture, as an outside decoder (ImageMagick) reads them: JPEG
// closely, GIF exactly (fewer than 256 colours); from bitmaps of 24 and 32
// bits, stored either way up, of odd widths, with a fourth byte that is not
// the picture's.
TEST(EncodeScratchPicture, TheBytesDecodeOutsideToThePicture) {
  if (!testutil::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  testutil::TempDir dir;
  ScriptedUi ui;
  for (const int bits : {24, 32}) {
    for (const bool bottomUp : {false, true}) {
      for (const int w : {1, 6, 33}) {
        const int h = 7;
        gdi::HBITMAP bitmap = Colourful(w, h, bits, bottomUp);
        ASSERT_NE(bitmap, nullptr);
        const std::vector<Rgba> want = BitmapPixels(bitmap);
        for (const char* extension : {".jpg", ".gif"}) {
          const std::string what = std::to_string(bits) + " bits, " + (bottomUp ? "bottom-up" : "top-down") + ", " +
                                   std::to_string(w) + " wide, " + extension;
          SCOPED_TRACE(what);
          std::vector<uint8_t> encoded;
          ASSERT_TRUE(modSavePic::EncodeScratchPicture(bitmap, extension, 90, encoded));
          const std::string ext = extension;
          const std::string magic = ext == ".jpg" ? "\xFF\xD8\xFF" : "GIF8";
          EXPECT_EQ(std::string(encoded.begin(), encoded.begin() + std::min(encoded.size(), magic.size())), magic);
          const std::string file = dir.File("encoded" + ext);
          ASSERT_TRUE(testutil::WriteFile(file, encoded));
          int dw = 0, dh = 0;
          std::vector<Rgba> got;
          ASSERT_TRUE(writerfix::DecodeWithMagick(file, dw, dh, got));
          ASSERT_EQ(dw, w);
          ASSERT_EQ(dh, h);
          if (ext == ".jpg") {
            EXPECT_GE(Psnr(want, got), 28.0);
          } else {
            writerfix::ExpectSamePixels(want, got, what);
          }
        }
        gdi::DeleteObject(bitmap);
      }
    }
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST(EncodeScratchPicture, Failures) {
  toolkit::PictureBox box;
  Paint(box, 10, 10);
  std::vector<uint8_t> encoded{1, 2, 3};
  EXPECT_FALSE(modSavePic::EncodeScratchPicture(nullptr, ".jpg", 90, encoded));
  EXPECT_TRUE(encoded.empty());
  // Only the two lossy formats are made this way.
  for (const char* extension : {".bmp", ".png", ""}) {
    encoded = {1};
    EXPECT_FALSE(modSavePic::EncodeScratchPicture(box.Image(), extension, 90, encoded)) << extension;
    EXPECT_TRUE(encoded.empty()) << extension;
  }
}

}  // namespace
